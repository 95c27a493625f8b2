/*
 * Computes the SHA-256 of a file by feeding successive reads into an OpenSSL digest context and
 * returning the result as hexadecimal text. The descriptor and the context are held by owning
 * objects, so the early returns for a stop request or a read error release both.
 */
#include "media/models/model_digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/crypto/sha256.hpp"
#include "base/files/unique_fd.hpp"
#include "base/job_stop.hpp"
#include "base/os_error.hpp"

namespace media {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

base::Result<std::string> sha256_file(const std::filesystem::path& path) {
    const base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // Non-blocking, so a FIFO planted at the path fails instead of hanging the thread.
    if (!file) return base::error(base::os_error_text(errno));
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // A context that cannot be allocated and one that cannot be initialised are both reported as
    // out of memory.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return base::error(base::os_error_text(ENOMEM));
    }
    std::vector<unsigned char> buffer(kDigestChunkBytes);
    while (true) {
        if (base::stop_requested()) return base::error(std::string(base::kJobStoppedText));
        ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        // A signal may interrupt the read before any byte arrives; the retry passes the stop check
        // again first.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return base::error(base::os_error_text(errno));
        if (got == 0) break;
        // A read may return less than the buffer holds, so just the `got` bytes are hashed; older
        // bytes may follow them.
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    // SHA-256 yields 32 bytes, which become the 64 digits that catalogue entries are compared
    // with.
    EVP_DigestFinal_ex(context.get(), digest, &digest_length);
    return base::lower_hex(std::string_view(reinterpret_cast<const char*>(digest), digest_length));
}

}  // namespace media
