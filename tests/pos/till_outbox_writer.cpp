// A child process for the reliability tests: writes the outbox through FileTillStore so that the
// test can kill it mid-write or starve it of disk space.
//   till_outbox_writer block <folder>          writes version 1, then blocks just before renaming version 2
//   till_outbox_writer loop <folder>           writes versions 1, 2, 3, ... until killed
//   till_outbox_writer short <folder> <bytes>  writes version 1, then a large version under a file-size limit
//   till_outbox_writer catalog <folder> <n>    writes the stored catalogue of branch 2 n times ("ok" or "failed: ...")
//   till_outbox_writer lock <folder> <name>    takes the lock file <name> as the till does, then waits to be killed
#include "app/pos/till_store.h"
#include "await.h"
#include "platform/atomic_file.h"
#include "pos_fixture.h"

#include <QCoreApplication>
#include <QLockFile>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void write(FileTillStore& store, int version) { kit_test::await(store.writeOutbox(pos_test::outboxVersion(version)), 60000); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    FileTillStore store(QString::fromLocal8Bit(argv[2]));

    if (mode == u"block") {
        write(store, 1);
        platform::setBeforeRenameHook([](const QString&) {
            say("rename");
            for (;;) ::pause();
        });
        write(store, 2);
        return 1;  // never reached: the test kills the process at the rename
    }
    if (mode == u"loop") {
        write(store, 1);
        say("ready");
        for (int version = 2; version < 1000000; ++version) write(store, version);
        return 0;
    }
    if (mode == u"short" && argc >= 4) {
        write(store, 1);
        // Disk full, as far as this process can tell: writes past the limit fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(std::atoll(argv[3])), rlim_t(std::atoll(argv[3]))};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        try {
            write(store, 39);
        } catch (const platform::FileWriteError& e) {
            std::printf("failed: %s\n", e.what());
            std::fflush(stdout);
            return 3;
        }
        say("written");
        return 0;
    }
    if (mode == u"catalog" && argc >= 4) {
        say("ready");
        try {
            for (int i = 0, n = std::atoi(argv[3]); i < n; ++i)
                kit_test::await(store.writeCatalog(2, pos_test::catalogJson()), 60000);
        } catch (const std::exception& e) {
            std::printf("failed: %s\n", e.what());
            std::fflush(stdout);
            return 3;
        }
        say("ok");
        return 0;
    }
    if (mode == u"lock" && argc >= 4) {
        QLockFile lock(store._root() + u'/' + QString::fromLocal8Bit(argv[3]));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) return 4;
        say("locked");
        for (;;) ::pause();
    }
    return 2;
}
