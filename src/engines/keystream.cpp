// AES-256-CTR keystream: OpenSSL's EVP cipher (AES-NI) where it exists, on
// Windows CNG's AES in ECB mode over counter blocks, which is CTR by hand.
#include "engines/keystream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engines/os_random.h"
#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>
#else
#include <openssl/crypto.h>
#include <openssl/evp.h>
#endif

namespace velmora {

namespace {

using Block = std::array<unsigned char, Keystream::BLOCK>;

// The counter block of stream block `index`: the nonce plus `index`, as one
// 128-bit big-endian number (the CTR convention OpenSSL uses too).
Block counter_block(const Block& nonce, std::uint64_t index) {
    Block c = nonce;
    std::uint64_t carry = index;
    for (int i = static_cast<int>(c.size()) - 1; i >= 0 && carry != 0; --i) {
        const std::uint64_t sum = c[static_cast<std::size_t>(i)] + (carry & 0xFF);
        c[static_cast<std::size_t>(i)] = static_cast<unsigned char>(sum);
        carry = (carry >> 8) + (sum >> 8);
    }
    return c;
}

void wipe(void* p, std::size_t n) {
#ifdef _WIN32
    SecureZeroMemory(p, n);
#else
    OPENSSL_cleanse(p, n);
#endif
}

// Keystream is made in pieces: on Windows they stay in the core's cache
// between being filled with counters and being encrypted in place; OpenSSL
// encrypts one cache-resident piece of zeros into each.
constexpr std::size_t PIECE = 64 * 1024;

}  // namespace

struct Keystream::Impl {
    std::array<unsigned char, 32> key{};
    Block nonce{};
#ifdef _WIN32
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_KEY_HANDLE hkey = nullptr;
#else
    EVP_CIPHER* cipher = nullptr;
#endif

    // Sets the cipher up for `key` (Windows keeps one key handle per stream;
    // OpenSSL looks the cipher up once and sets up a context per call).
    void start();
    ~Impl();

    // Stream bytes from the start of block `index`; `size` any length.
    void fill_blocks(std::uint64_t index, unsigned char* out, std::size_t size) const;
};

#ifdef _WIN32

void Keystream::Impl::start() {
    NTSTATUS st = BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(st)) {
        alg = nullptr;
        throw OsError(static_cast<int>(st), "AES nicht verfügbar", false);
    }
    wchar_t ecb[] = BCRYPT_CHAIN_MODE_ECB;
    st =
        BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(ecb), sizeof(ecb), 0);
    if (BCRYPT_SUCCESS(st))
        st = BCryptGenerateSymmetricKey(alg, &hkey, nullptr, 0, key.data(),
                                        static_cast<ULONG>(key.size()), 0);
    if (!BCRYPT_SUCCESS(st)) {
        hkey = nullptr;
        throw OsError(static_cast<int>(st), "AES-Schlüssel nicht einrichtbar", false);
    }
}

Keystream::Impl::~Impl() {
    if (hkey) BCryptDestroyKey(hkey);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    wipe(key.data(), key.size());
}

void Keystream::Impl::fill_blocks(std::uint64_t index, unsigned char* out, std::size_t size) const {
    // Counter blocks are written into the output and encrypted in place: AES
    // in ECB over counters is CTR. A ragged tail goes through one spare block.
    auto encrypt = [this](unsigned char* p, std::size_t len) {
        ULONG done = 0;
        const auto n = static_cast<ULONG>(len);
        const NTSTATUS st = BCryptEncrypt(hkey, p, n, nullptr, nullptr, 0, p, n, &done, 0);
        if (!BCRYPT_SUCCESS(st) || done != n)
            throw OsError(static_cast<int>(st), "AES-Verschlüsselung fehlgeschlagen", false);
    };
    while (size > 0) {
        const std::size_t whole = std::min(size, PIECE) / BLOCK * BLOCK;
        if (whole == 0) {
            Block last = counter_block(nonce, index);
            encrypt(last.data(), last.size());
            std::memcpy(out, last.data(), size);
            wipe(last.data(), last.size());
            break;
        }
        for (std::size_t b = 0; b < whole / BLOCK; ++b) {
            const Block c = counter_block(nonce, index + b);
            std::memcpy(out + b * BLOCK, c.data(), BLOCK);
        }
        encrypt(out, whole);
        out += whole;
        size -= whole;
        index += whole / BLOCK;
    }
}

#else

void Keystream::Impl::start() {
    // Looked up here, on the thread that makes the stream: the first lookup in
    // a process loads OpenSSL's provider (about 2 ms), and generator threads
    // starting together would otherwise queue for it.
    cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
    if (!cipher) throw OsError(22, "AES nicht verfügbar", false);
}

Keystream::Impl::~Impl() {
    EVP_CIPHER_free(cipher);
    wipe(key.data(), key.size());
}

void Keystream::Impl::fill_blocks(std::uint64_t index, unsigned char* out, std::size_t size) const {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) throw OsError(12, "AES nicht verfügbar", false);
    const Block iv = counter_block(nonce, index);
    if (EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data()) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw OsError(22, "AES-Schlüssel nicht einrichtbar", false);
    }
    // The keystream is the encryption of zeros; the context keeps the counter.
    // Reading them from one small block spares clearing the output first.
    static const std::array<unsigned char, PIECE> zeros{};
    while (size > 0) {
        const std::size_t n = std::min(size, PIECE);
        int len = 0;
        if (EVP_EncryptUpdate(ctx, out, &len, zeros.data(), static_cast<int>(n)) != 1 ||
            len != static_cast<int>(n)) {
            EVP_CIPHER_CTX_free(ctx);  // also wipes the key schedule
            throw OsError(22, "AES-Verschlüsselung fehlgeschlagen", false);
        }
        out += n;
        size -= n;
    }
    EVP_CIPHER_CTX_free(ctx);
}

#endif

Keystream::Keystream() : impl_(std::make_unique<Impl>()) {
    fill_os_random(impl_->key.data(), impl_->key.size());
    fill_os_random(impl_->nonce.data(), impl_->nonce.size());
    impl_->start();
}

Keystream::Keystream(const std::array<unsigned char, 32>& key,
                     const std::array<unsigned char, 16>& nonce)
    : impl_(std::make_unique<Impl>()) {
    impl_->key = key;
    impl_->nonce = nonce;
    impl_->start();
}

Keystream::~Keystream() = default;

std::unique_ptr<Keystream> Keystream::twin() const {
    return std::make_unique<Keystream>(impl_->key, impl_->nonce);
}

void Keystream::fill_at(std::uint64_t pos, void* buf, std::size_t size) const {
    auto* out = static_cast<unsigned char*>(buf);
    const std::size_t skip = static_cast<std::size_t>(pos % BLOCK);
    std::uint64_t index = pos / BLOCK;
    if (skip != 0 && size > 0) {
        // A start inside a block: make that whole block, keep its tail.
        Block head;
        impl_->fill_blocks(index, head.data(), head.size());
        const std::size_t n = std::min(size, BLOCK - skip);
        std::memcpy(out, head.data() + skip, n);
        wipe(head.data(), head.size());
        out += n;
        size -= n;
        ++index;
    }
    if (size > 0) impl_->fill_blocks(index, out, size);
}

}  // namespace velmora
