// Replace-on-close files: what a save that fails leaves (the old file whole,
// no temporary), and what a save that succeeds keeps (mode, owner, links).
#include "orvix_test_support.h"
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

const std::string kOld = "the old content, which a failed save must leave whole\n";

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Writes content through a replacing file; the report text, "" on success.
std::string Replace(const std::string &path, const std::string &content)
{
    QErrReport *slot = nullptr;
    QFile *file = qfio_OpenReplacing(path.c_str(), &slot);
    if (!file) return TakeReport(&slot);
    qfio_Write(file, content.data(), content.size());
    qfio_Close(file, &slot);
    return TakeReport(&slot);
}

QSignatureSet *SampleSet()
{
    QErrReport *slot = nullptr;
    QSignatureSet *set = ReadSignatures(SharedPath("samples/grass/grass82_sig_4bands_6classes.sig"), &slot);
    EXPECT_NE(set, nullptr) << TakeReport(&slot);
    return set;
}

}  // namespace

// A file-size limit makes the system refuse writes past it, for any user.
// Each way of writing a user's file must then report the reason and leave
// the old file as it was, with nothing beside it.
TEST(ReplacingFile, InjectedWriteFailureLeavesTheOldFileWhole)
{
    HeapBalance balance;
    ScratchDir dir;
    QSignatureSet *set = SampleSet();
    ASSERT_NE(set, nullptr);
    std::string big(100000, 'x');
    std::string plain = dir.File("plain.txt", kOld), linked = dir.File("linked.txt", kOld);
    std::string second = dir.Path("second-name.txt");
    ASSERT_EQ(link(linked.c_str(), second.c_str()), 0);
    struct Case {
        const char *what;
        std::string path;
        std::function<std::string()> save;
    } cases[] = {
        {"a stream", plain, [&] { return Replace(plain, big); }},
        {"a file with two hard links", linked, [&] { return Replace(linked, big); }},
        {"the native signature writer", plain, [&] {
             QErrReport *slot = nullptr;
             qsig_SignatureArrayWrite(set, plain.c_str(), &slot);
             return TakeReport(&slot);
         }},
        {"the GRASS signature writer", linked, [&] {
             QErrReport *slot = nullptr;
             qsig_SignatureArrayWriteGrass(set, linked.c_str(), &slot);
             return TakeReport(&slot);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string report;
        {
            FileSizeLimit limit(kOld.size() + 10);
            report = c.save();
        }
        EXPECT_NE(report.find("'" + c.path + "'"), std::string::npos) << report;
        EXPECT_NE(report.find("File too large"), std::string::npos) << report;
        EXPECT_EQ(ReadAll(c.path), kOld);
        EXPECT_EQ(Entries(dir.Path("")), (std::set<std::string>{"plain.txt", "linked.txt", "second-name.txt"}));
    }
    EXPECT_EQ(ReadAll(second), kOld);
    qsig_SignatureArrayDelete(set, nullptr);
}

// The editor's save onto a full disk: a real tmpfs with no byte left.
TEST(ReplacingFile, FullDiskLeavesTheOldFileWhole)
{
    HeapBalance balance;
    FullDisk disk(256);
    if (disk.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    QSignatureSet *set = SampleSet();
    ASSERT_NE(set, nullptr);
    std::string saved = disk.path() + "/classes.qsig", linked = disk.path() + "/linked.qsig";
    QErrReport *slot = nullptr;
    ASSERT_EQ(qsig_SignatureArrayWrite(set, saved.c_str(), &slot), 0) << TakeReport(&slot);
    std::string old = ReadAll(saved);
    std::filesystem::copy_file(saved, linked);
    ASSERT_EQ(link(linked.c_str(), (disk.path() + "/other-name.qsig").c_str()), 0);
    disk.Fill();
    for (const std::string &path : {saved, linked}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(qsig_SignatureArrayWrite(set, path.c_str(), &slot), -1);
        std::string report = TakeReport(&slot);
        EXPECT_NE(report.find("Cannot write to '" + path + "': No space left on device"), std::string::npos)
            << report;
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(Entries(disk.path()),
                  (std::set<std::string>{"classes.qsig", "linked.qsig", "other-name.qsig", "filler"}));
    }
    // Once there is room again the same save goes through.
    std::filesystem::remove(disk.path() + "/filler");
    EXPECT_EQ(qsig_SignatureArrayWrite(set, saved.c_str(), &slot), 0) << TakeReport(&slot);
    EXPECT_EQ(ReadAll(saved), old);
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(ReplacingFile, KeepsModeOwnerAndLinks)
{
    HeapBalance balance;
    ScratchDir dir;
    std::string file = dir.File("file.txt", kOld);
    chmod(file.c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
    }
    std::filesystem::create_symlink("file.txt", dir.Path("link1"));
    std::filesystem::create_symlink(dir.Path("link1"), dir.Path("link2"));  // a chain, absolute then relative
    std::string other = dir.Path("hard.txt");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    struct stat before {};
    stat(file.c_str(), &before);

    ASSERT_EQ(Replace(dir.Path("link2"), "through two links\n"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link2")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link1")));
    EXPECT_EQ(ReadAll(file), "through two links\n");
    EXPECT_EQ(ReadAll(other), "through two links\n") << "the hard link was split off";
    struct stat after {};
    stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    // A single name is renamed over: mode and owner come with the new file.
    std::filesystem::remove(other);
    ASSERT_EQ(Replace(dir.Path("link1"), "renamed over\n"), "");
    stat(file.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ReadAll(file), "renamed over\n");

    // A link to a file that does not exist yet makes it; a new file gets the umask's mode.
    std::filesystem::create_symlink("made.txt", dir.Path("dangling"));
    mode_t mask = umask(022);
    ASSERT_EQ(Replace(dir.Path("dangling"), "made\n"), "");
    umask(mask);
    EXPECT_EQ(ReadAll(dir.Path("made.txt")), "made\n");
    stat(dir.Path("made.txt").c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    EXPECT_EQ(Entries(dir.Path("")), (std::set<std::string>{"file.txt", "link1", "link2", "dangling", "made.txt"}));
}

// What is no regular file is refused before anything is opened: a FIFO
// without a reader would block the open for ever, and a rename would put a
// plain file in place of a device.
TEST(ReplacingFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    HeapBalance balance;
    ScratchDir dir;
    std::string fifo = dir.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe", dir.Path("link-to-pipe"));
    std::filesystem::create_directory(dir.Path("folder"));
    std::filesystem::create_symlink("loop", dir.Path("loop"));
    struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {fifo, "it is a named pipe, not a regular file"},
        {dir.Path("link-to-pipe"), "it is a named pipe, not a regular file"},
        {dir.Path("folder"), "it is a folder, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        {dir.Path("missing/file"), "No such file or directory"},
        {dir.Path("loop"), "Too many levels of symbolic links"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Replace(c.path, "never written"),
                  "qfio_OpenReplacing: Cannot open '" + c.path + "' for writing: " + c.reason + "\n");
    }
    struct stat info {};
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Entries(dir.Path("")), (std::set<std::string>{"pipe", "link-to-pipe", "folder", "loop"}));
}

// The temporary's name must fit in a folder entry however long the user's
// name is (255 bytes is the most a folder entry takes).
TEST(ReplacingFile, LongNamesDiscardAndSignalCleanUp)
{
    HeapBalance balance;
    ScratchDir dir;
    for (size_t length : {247u, 250u, 255u}) {
        std::string path = dir.Path(std::string(length - 4, 'n') + ".eps");
        EXPECT_EQ(Replace(path, "long\n"), "") << length;
        EXPECT_EQ(ReadAll(path), "long\n") << length;
        std::filesystem::remove(path);
    }
    std::string kept = dir.File("kept.txt", kOld);
    QErrReport *slot = nullptr;
    QFile *file = qfio_OpenReplacing(kept.c_str(), &slot);
    ASSERT_NE(file, nullptr);
    qfio_Fprintf(file, "thrown away\n");
    EXPECT_EQ(Entries(dir.Path("")).size(), 2u) << "the temporary is beside the file";
    qfio_RemoveTemporaries();  // what a handler of SIGTERM does
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"kept.txt"});
    qfio_Discard(file);
    EXPECT_EQ(ReadAll(kept), kOld);
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"kept.txt"});
}
