// Machine-wide drive claims on POSIX: a lock file held with flock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os/drive_claim.h"
#include "os/os_error.h"

namespace velmora {

namespace {

class LockFileClaim final : public DriveClaim {
  public:
    explicit LockFileClaim(int fd) : fd_(fd) {}
    ~LockFileClaim() override { ::close(fd_); }
    LockFileClaim(const LockFileClaim&) = delete;
    LockFileClaim& operator=(const LockFileClaim&) = delete;

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<DriveClaim> claim_lock_file(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/velmora-" + claim_safe_name(name) + ".lock";
    // Read-only is enough for flock, and lets a claim be taken on a file
    // another user created. No link is followed: in a folder everyone may
    // write, a link planted there must not make us create a file elsewhere.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw OsError::from_errno(errno, "Sperrdatei " + path);
    // flock belongs to the open file, not the process: a second open of the
    // same file in this process is refused too.
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return nullptr;
        throw OsError::from_errno(err, "Sperrdatei " + path);
    }
    return std::make_unique<LockFileClaim>(fd);
}

}  // namespace velmora
