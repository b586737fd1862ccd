// OS random bytes for the wipe's random passes. On Linux the kernel's vDSO
// getrandom is used where it exists (kernel 6.11 and later): the same kernel
// generator that the getrandom call serves, run without a system call and so
// about twice as fast, which a random pass over a fast disk needs. Everywhere
// else, and whenever the vDSO cannot serve, the getrandom call is used.
#include "engines/os_random.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#if defined(__linux__) && defined(__LP64__)
#include <elf.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#define VELMORA_VDSO_GETRANDOM 1
#endif

namespace velmora {

#ifdef VELMORA_VDSO_GETRANDOM
namespace {

// The kernel's vgetrandom interface (Documentation of the vDSO getrandom).
using VGetrandom = ssize_t (*)(void* buf, std::size_t len, unsigned flags, void* state,
                               std::size_t state_len);
struct VGetrandomParams {
    std::uint32_t size_of_opaque_state;
    std::uint32_t mmap_prot;
    std::uint32_t mmap_flags;
    std::uint32_t reserved[13];
};

// Looks a function up in the vDSO's dynamic symbol table; null if absent.
void* vdso_function(const char* name) {
    const auto base = reinterpret_cast<const char*>(getauxval(AT_SYSINFO_EHDR));
    if (!base) return nullptr;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
    const auto* ph = reinterpret_cast<const Elf64_Phdr*>(base + eh->e_phoff);
    std::uintptr_t bias = 0;
    bool have_load = false;
    const Elf64_Dyn* dyn = nullptr;
    for (int i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD && !have_load) {
            bias = reinterpret_cast<std::uintptr_t>(base) + ph[i].p_offset - ph[i].p_vaddr;
            have_load = true;
        } else if (ph[i].p_type == PT_DYNAMIC) {
            dyn = reinterpret_cast<const Elf64_Dyn*>(base + ph[i].p_offset);
        }
    }
    if (!have_load || !dyn) return nullptr;
    const Elf64_Sym* symtab = nullptr;
    const char* strtab = nullptr;
    const std::uint32_t* hash = nullptr;
    for (const Elf64_Dyn* d = dyn; d->d_tag != DT_NULL; ++d) {
        const std::uintptr_t at = d->d_un.d_ptr + bias;
        if (d->d_tag == DT_SYMTAB) symtab = reinterpret_cast<const Elf64_Sym*>(at);
        if (d->d_tag == DT_STRTAB) strtab = reinterpret_cast<const char*>(at);
        if (d->d_tag == DT_HASH) hash = reinterpret_cast<const std::uint32_t*>(at);
    }
    if (!symtab || !strtab || !hash) return nullptr;
    const std::uint32_t count = hash[1];  // nchain: the number of symbols
    for (std::uint32_t i = 0; i < count; ++i) {
        const Elf64_Sym& s = symtab[i];
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF) continue;
        if (std::strcmp(strtab + s.st_name, name) == 0)
            return reinterpret_cast<void*>(s.st_value + bias);
    }
    return nullptr;
}

struct Vdso {
    VGetrandom fn = nullptr;
    VGetrandomParams params{};
};

const Vdso& vdso() {
    static const Vdso v = [] {
        Vdso r;
        auto fn = reinterpret_cast<VGetrandom>(vdso_function("__vdso_getrandom"));
        // Asking with these arguments only fills in how to allocate a state.
        if (fn && fn(nullptr, 0, 0, &r.params, ~std::size_t{0}) == 0 &&
            r.params.size_of_opaque_state > 0 && r.params.size_of_opaque_state <= 4096)
            r.fn = fn;
        return r;
    }();
    return v;
}

// A generator state belongs to one thread; it lives in one page of its own.
class ThreadState {
  public:
    ThreadState() {
        const Vdso& v = vdso();
        if (!v.fn) return;
        void* p = ::mmap(nullptr, 4096, static_cast<int>(v.params.mmap_prot),
                         static_cast<int>(v.params.mmap_flags), -1, 0);
        if (p != MAP_FAILED) state_ = p;
    }
    ~ThreadState() {
        if (state_) ::munmap(state_, 4096);
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
    void* get() const { return state_; }

  private:
    void* state_ = nullptr;
};

// Fills as much as the vDSO serves; returns the bytes filled.
std::size_t fill_from_vdso(unsigned char* p, std::size_t size) {
    thread_local ThreadState state;
    const Vdso& v = vdso();
    if (!state.get()) return 0;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = v.fn(p + done, size - done, 0, state.get(), v.params.size_of_opaque_state);
        if (n == -EINTR) continue;
        if (n <= 0) break;  // let the system call serve the rest, or report its error
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace
#endif

void fill_os_random(void* buf, std::size_t size) {
    auto* p = static_cast<unsigned char*>(buf);
#ifdef _WIN32
    while (size > 0) {
        const ULONG part = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
        NTSTATUS st = BCryptGenRandom(nullptr, p, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (st < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(st));
            throw OsError(static_cast<std::int64_t>(static_cast<std::uint32_t>(st)),
                          std::string("Zufallsquelle des Systems nicht verfügbar: NTSTATUS ") + hex,
                          false);
        }
        p += part;
        size -= part;
    }
#else
#ifdef VELMORA_VDSO_GETRANDOM
    const std::size_t served = fill_from_vdso(p, size);
    p += served;
    size -= served;
#endif
    // getrandom may return short for large requests or when a signal arrives.
    while (size > 0) {
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError::from_errno(errno, "Zufallsquelle des Systems nicht verfügbar");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
#endif
}

}  // namespace velmora
