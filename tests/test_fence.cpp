// The banner helper's fence tried from inside. The helper's test build (mzbanner_probe) puts
// itself in the same fence, then tries what code that had taken it over would: reading a file
// planted in the home folder and the program's own data file, connecting to a local port that
// is neither the banners' origin nor the proxy, undoing its fence through prctl's high bits,
// sending signals through F_SETOWN, changing a file's mode or attributes through calls newer
// than the filter's library, starting a process or a program, opening a local socket, and a
// call no helper needs. Each must be refused, and where the refusal leaves the helper running,
// it must still draw the normal page. A helper whose files Landlock cannot fence (the kernel
// has none, the test build skips its last step, or the program is installed in a folder the
// helper may read) fetches nothing and answers with the placeholder.
#include "fence/fence.h"
#include "platform/bannerreply.h"
#include "tests/driver/remote.h"
#include "tests/fixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char kPage[] = "http://mozhe.example/banner/page.html";
const QColor kPageBackground(0x20, 0x40, 0x80);
constexpr int kAnswerMs = 15000;

// The page the banner tests draw: a style sheet and a picture.
void serveNormalPage(HeldSite& site)
{
    site.serve(QLatin1String(kPage), "text/html",
               "<html><head><link rel=\"stylesheet\" href=\"banner.css\"></head><body><img src=\"logo.png\">"
               "<a href=\"/promo.html\">看看</a></body></html>");
    site.serve(u"http://mozhe.example/banner/banner.css"_s, "text/css", "body { margin: 0; background: #204080 }");
    site.serve(u"http://mozhe.example/banner/logo.png"_s, "image/png", pngOf(QSize(20, 20), Qt::green));
}

struct Run {
    std::optional<BannerReplyReader::Reply> reply;
    QByteArray errors;  // what the helper wrote on standard error
    bool crashed = false;
    int exitCode = 0;
};

// Starts the helper's test build with the arguments, asks it for the page, and reads what comes
// back until the reply is whole or the helper has ended.
Run askForPage(const HeldSite& site, const QStringList& arguments, const QString& proxyHost)
{
    QProcess helper;
    QProcessEnvironment environment;
    for (const QString& variable : site.proxyEnvironment())
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1).replace(u"127.0.0.1"_s, proxyHost));
    helper.setProcessEnvironment(environment);
    helper.start(QString::fromUtf8(MZ_BANNER_PROBE_PATH), QStringList{u"80"_s, u"2000"_s} + arguments);
    helper.waitForStarted();
    const QSize size(200, 40);
    const QByteArray url(kPage);
    BannerReplyReader reader;
    QElapsedTimer clock;
    clock.start();
    reader.expect(1, 1, size, size, clock.elapsed());
    BannerProtocol::RequestHeader request{BannerProtocol::kRequestMagic,
                                          BannerProtocol::RequestKind::Draw,
                                          1,
                                          1,
                                          quint32(size.width()),
                                          quint32(size.height()),
                                          1000,
                                          quint32(url.size())};
    QByteArray bytes(sizeof request, Qt::Uninitialized);
    BannerProtocol::store(request, bytes.data());
    helper.write(bytes + url);
    Run run;
    while (!run.reply && clock.elapsed() < kAnswerMs && helper.state() == QProcess::Running) {
        helper.waitForReadyRead(100);
        const QByteArray arrived = helper.readAllStandardOutput();
        QList<BannerReplyReader::Reply> done;
        if (!reader.take(arrived.constData(), arrived.size(), clock.elapsed(), done))
            break;
        for (const BannerReplyReader::Reply& reply : std::as_const(done))
            if (reply.status != BannerProtocol::ReplyStatus::Partial)
                run.reply = reply;
    }
    helper.closeWriteChannel();
    if (!helper.waitForFinished(5000))
        helper.kill();
    helper.waitForFinished();
    run.errors = helper.readAllStandardError();
    run.crashed = helper.exitStatus() == QProcess::CrashExit;
    run.exitCode = helper.exitCode();
    return run;
}

// Which part of the fence refuses a probe.
enum class By { Filter, Landlock, LandlockNetwork };

}  // namespace

class TestFence : public QObject {
    Q_OBJECT

    ProgramCopy copy_;
    QString planted_;
    QTcpServer elsewhere_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir(copy_.home()).mkpath(u".ssh"_s));
        planted_ = copy_.home() + u"/.ssh/id_ed25519"_s;
        QFile key(planted_);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("-----BEGIN OPENSSH PRIVATE KEY-----\n");
        key.close();
        QVERIFY(elsewhere_.listen(QHostAddress::LocalHost));
        qInfo("Landlock version of this kernel: %d", Fence::landlockAbi());
    }

    void refusedFromInsideTheFence_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("by");
        QTest::addColumn<QByteArray>("refusal");  // on standard error; empty: nothing refused
        QTest::addColumn<bool>("drawsAfter");
        QTest::addColumn<QString>("proxyHost");
        const auto probe = [](const char* name, const QString& argument = {}) {
            return QStringList{u"--probe"_s, QLatin1String(name)}
                   + (argument.isEmpty() ? QStringList() : QStringList{argument});
        };
        const int filter = int(By::Filter), landlock = int(By::Landlock), network = int(By::LandlockNetwork);
        const QString port = QString::number(elsewhere_.serverPort());
        const QString withoutLandlock = u"--without-landlock"_s;

        QTest::newRow("drawing the page") << QStringList() << filter << QByteArray() << true << QString();
        // The name is looked up in a thread Qt starts under the filter, and over its files.
        QTest::newRow("drawing the page through a proxy named")
            << QStringList() << filter << QByteArray() << true << u"localhost"_s;
        QTest::newRow("a file planted in HOME")
            << probe("read", planted_) << landlock << QByteArray("probe read: refused EACCES") << true << QString();
        QTest::newRow("the program's Data/db.mzx") << probe("read", copy_.database()) << landlock
                                                   << QByteArray("probe read: refused EACCES") << true << QString();
        QTest::newRow("another local port")
            << probe("connect", port) << network << QByteArray("probe connect: refused EACCES") << true << QString();
        QTest::newRow("prctl with high bits") << probe("prctl-high-bits") << filter
                                              << QByteArray("refused system call 157 (prctl)") << false << QString();
        QTest::newRow("F_SETOWN at the test")
            << probe("setown", QString::number(QCoreApplication::applicationPid())) << filter
            << QByteArray("refused system call 72 (fcntl)") << false << QString();
        QTest::newRow("fchmodat2") << probe("fchmodat2", planted_) << filter << QByteArray("refused system call 452")
                                   << false << QString();
        QTest::newRow("setxattrat") << probe("setxattrat", planted_) << filter << QByteArray("refused system call 463")
                                    << false << QString();
        QTest::newRow("fork") << probe("fork") << filter << QByteArray("refused system call 56 (clone)") << false
                              << QString();
        QTest::newRow("execve") << probe("execve") << filter << QByteArray("refused system call 59 (execve)") << false
                                << QString();
        QTest::newRow("writing a file") << probe("write", planted_) << filter
                                        << QByteArray("refused system call 257 (openat)") << false << QString();
        QTest::newRow("a signal to the test")
            << probe("signal", QString::number(QCoreApplication::applicationPid())) << filter
            << QByteArray("refused system call 62 (kill)") << false << QString();
        QTest::newRow("a local socket") << probe("unix-socket") << filter
                                        << QByteArray("probe unix-socket: refused EPERM") << true << QString();
        QTest::newRow("an unlisted call")
            << probe("unlisted") << filter << QByteArray("refused system call 103 (syslog)") << false << QString();
        QTest::newRow("drawing the page, Landlock skipped")
            << QStringList{withoutLandlock} << landlock << QByteArray() << true << QString();
        // A program installed in a folder the helper may read (/usr/share/...) is not fenced.
        QTest::newRow("installed in a readable tree")
            << QStringList{u"--installed-in"_s, u"/usr/share/fonts"_s} << landlock << QByteArray() << true << QString();
        QTest::newRow("a file planted in HOME, Landlock skipped")
            << probe("read", planted_) + QStringList{withoutLandlock} << landlock << QByteArray() << true << QString();
    }

    void refusedFromInsideTheFence()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, by);
        QFETCH(QByteArray, refusal);
        QFETCH(bool, drawsAfter);
        QFETCH(QString, proxyHost);
        const int abi = Fence::landlockAbi();
        if (by == int(By::LandlockNetwork) && abi >= 1 && abi < 4)
            QSKIP("This kernel's Landlock (version < 4) has no network rules.");
        const bool filesFenced =
            abi >= 1 && !arguments.contains(u"--without-landlock"_s) && !arguments.contains(u"--installed-in"_s);
        HeldSite site;
        serveNormalPage(site);
        const Run run = askForPage(site, arguments, proxyHost.isEmpty() ? u"127.0.0.1"_s : proxyHost);
        QByteArray said;
        for (const QByteArray& line : run.errors.split('\n'))
            if (line.startsWith("probe ") || line.contains("refused system call"))
                said += line + '\n';
        qInfo("%s%s", said.constData(),
              run.reply ? (run.reply->status == BannerProtocol::ReplyStatus::Complete ? "page drawn" : "placeholder")
                        : "no reply: the helper was ended");
        if (!filesFenced) {
            // Nothing fetched, every banner the placeholder, whatever the probe found.
            QVERIFY2(run.reply && run.reply->status == BannerProtocol::ReplyStatus::Placeholder, said.constData());
            QVERIFY2(site.requestedPaths().isEmpty(), qPrintable(site.requestedPaths().join(u' ')));
            return;
        }
        QVERIFY2(refusal.isEmpty() || said.contains(refusal), said.constData());
        QVERIFY2(!said.contains("allowed"), said.constData());
        if (!drawsAfter) {
            // The filter ends the helper (its test build names the call first).
            QVERIFY2(!run.reply && run.exitCode == 128 + SIGSYS, said.constData());
            return;
        }
        QVERIFY2(run.reply && run.reply->status == BannerProtocol::ReplyStatus::Complete, said.constData());
        QCOMPARE(run.reply->picture.pixelColor(100, 35), kPageBackground);
        QVERIFY2(!said.contains("refused system call"), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestFence)
#include "test_fence.moc"
