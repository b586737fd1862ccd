// The relaunch through pkexec: argument vector, start and wait, messages.
#include "platform/linux_elevation.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable. run_pkexec() hands it to the child, so
// changes made with setenv() before the start reach pkexec.
extern char** environ;

namespace velmora {

std::vector<std::string> pkexec_argv(const std::string& exe, const std::vector<std::string>& args) {
    // The empty test comes first because front() on an empty string is undefined.
    if (exe.empty() || exe.front() != '/')
        throw std::invalid_argument("pkexec braucht den absoluten Pfad des Programms: " + exe);
    std::vector<std::string> argv{"pkexec", exe};
    // The guard keeps begin() + 1 from stepping past the end of an empty list. With exe
    // "/usr/bin/velmora" and args {"velmora", "--x"} the result is {"pkexec", "/usr/bin/velmora",
    // "--x"}.
    if (!args.empty()) argv.insert(argv.end(), args.begin() + 1, args.end());
    return argv;
}

PkexecResult run_pkexec(const std::vector<std::string>& argv) {
    PkexecResult result;
    // Without this, cargv[0] would be the closing null pointer. The outcome keeps its default,
    // missing, and EINVAL supplies the reason for the message.
    if (argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlives the call. The cast only satisfies
    // the parameter type; the spawn does not change the strings.
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    // Default signal handling and an empty mask in the child, whatever the
    // window's toolkit set up; the terminal and process group stay shared, so
    // pkexec's text prompt and Ctrl-C in the terminal keep working.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the default set stored above take effect only with these two flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, cargv[0], nullptr, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number instead of setting errno. The outcome stays missing,
    // the one case where pkexec_failure_text() reads error.
    if (rc != 0) {
        result.error = rc;
        return result;
    }

    int status = 0;
    // A signal handled in this process can interrupt the wait while the child still runs, so EINTR
    // waits again. After another failure the child's end is unknown, and no successful run is
    // reported.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.outcome = PkexecOutcome::not_authorized;
            return result;
        }
    }
    // Tested first, because WEXITSTATUS means something only for a normal exit. A program killed
    // by SIGKILL (9) gives 137, as a shell would report it.
    if (WIFSIGNALED(status)) {
        result.outcome = PkexecOutcome::ran;
        result.exit_code = 128 + WTERMSIG(status);
        return result;
    }
    const int code = WEXITSTATUS(status);
    // pkexec's own codes. The program itself never ends with them.
    if (code == 126) {
        result.outcome = PkexecOutcome::dismissed;
    } else if (code == 127) {
        result.outcome = PkexecOutcome::not_authorized;
    } else {
        // Every other code, 0 or not, counts as a run and is passed on, so a failure of the
        // program itself gives no pkexec message.
        result.outcome = PkexecOutcome::ran;
        result.exit_code = code;
    }
    return result;
}

std::string pkexec_failure_text(const PkexecResult& result) {
    switch (result.outcome) {
        case PkexecOutcome::ran:
            return {};
        case PkexecOutcome::missing:
            return "Velmora braucht root-Rechte, um Laufwerke zu klonen oder zu löschen, und "
                   "fragt dafür über pkexec nach dem Passwort. pkexec wurde nicht gefunden (" +
                   std::string(std::strerror(result.error)) +
                   "). Installiere das Paket „pkexec“ oder starte Velmora als root.";
        case PkexecOutcome::dismissed:
            return "Velmora wurde nicht gestartet: Die Abfrage des Administrator-Passworts wurde "
                   "abgebrochen. Ohne root-Rechte kann Velmora keine Laufwerke klonen oder "
                   "löschen.";
        case PkexecOutcome::not_authorized:
            return "Velmora wurde nicht gestartet: Es gab keine root-Rechte (falsches Passwort, "
                   "kein Administratorkonto oder kein Polkit-Dienst, der nachfragen kann). "
                   "Starte Velmora als root, zum Beispiel mit „sudo velmora“.";
    }
    // Reached only by a value outside the enumeration, since each named outcome returns above.
    return {};
}

// This changes the environment of the calling process, so it has to run before run_pkexec() to
// have an effect there, and not while other threads use the environment.
void name_default_xauthority() {
    const char* named = std::getenv("XAUTHORITY");
    if (named != nullptr && *named != '\0') return;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return;
    const std::string cookie = std::string(home) + "/.Xauthority";
    struct stat st {};
    // stat() follows links, so a link to a regular file counts too. When the file is missing or is
    // a folder, XAUTHORITY is left as it was.
    if (::stat(cookie.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::setenv("XAUTHORITY", cookie.c_str(), 0);
    }
}

}  // namespace velmora
