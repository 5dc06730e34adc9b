// Two real ways to make writes fail, for tests of what a failed save leaves:
// a small tmpfs filled to the last byte (needs the right to mount, so root;
// without it the mount is empty and the test skips), and a file-size limit
// (RLIMIT_FSIZE), under which the system refuses any write past the limit
// with EFBIG ("File too large") for every user.
#ifndef SIGARBOR_TESTS_SUPPORT_FULL_DISK_H
#define SIGARBOR_TESTS_SUPPORT_FULL_DISK_H

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class FullDisk {
public:
    // A tmpfs of kilobytes KB in a fresh folder; path() is empty when it
    // could not be mounted.
    explicit FullDisk(int kilobytes)
    {
        std::string pattern = "/tmp/sigarbor-fulldisk-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) return;
        folder_ = name.data();
        std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
    }
    ~FullDisk()
    {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    const std::string &path() const
    {
        static const std::string none;
        return mounted_ ? folder_ : none;
    }
    // Takes every byte left, so that the next write of any size fails.
    void Fill() const
    {
        std::string filler = folder_ + "/filler";
        FILE *out = std::fopen(filler.c_str(), "ab");
        if (!out) return;
        std::setvbuf(out, nullptr, _IONBF, 0);
        static const char block[512] = {};
        while (std::fwrite(block, 1, sizeof block, out) == sizeof block) {
        }
        while (std::fwrite(block, 1, 1, out) == 1) {
        }
        std::fclose(out);
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// While it lives, no file of this process grows past bytes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
};

#endif
