// attctl serve against databases a real sync filled: every page in headless Chromium (content in the
// DOM, a terminal's name that is markup stays text) and, over raw sockets, what a hostile or clumsy
// client can do: a wrong token, another host name, a slow head, 200 requests at once, a sync writing
// meanwhile.
#include "support/AttctlProcess.h"
#include "support/FleetFixture.h"
#include "support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Markup = QStringLiteral("<script>alert(1)</script>");

// attctl serve on a free loopback port, stopped with the test.
struct Server {
    QProcess process;
    quint16 port = 0;
    bool start(const QStringList &args)
    {
        process.start(attctlPath(),
                      QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
                          + args);
        if (!process.waitForStarted(10000)) return false;
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(20000)) line += process.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(line));
        port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return port != 0;
    }
    ~Server()
    {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

struct Answer {
    int status = 0;
    QByteArray head, body;
};

// One request as raw bytes; the answer once the server closes.
Answer exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    Answer a;
    if (!s.waitForConnected(10000)) return a;
    s.write(request);
    QByteArray all;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(30000)) all += s.readAll();
    all += s.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    a.head = all.left(end);
    a.body = end < 0 ? QByteArray() : all.mid(end + 4);
    a.status = all.mid(9, 3).toInt();
    return a;
}

QByteArray get(quint16 port, const QByteArray &path, const QByteArray &extra = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extra + "\r\n";
}

}  // namespace

class WebServe : public QObject {
    Q_OBJECT

    FleetFolder dir_;
    std::unique_ptr<SimProcess> sim_;
    QString db_, fleet_, identity_;

    QStringList syncArgs() const { return dir_.syncArgs(fleet_, db_); }

    // What Chromium made of a page: the DOM after parsing, and a screenshot beside it.
    QString dom(quint16 port, const QString &path, const QString &shot)
    {
        QTemporaryDir profile;
        const QStringList common{QStringLiteral("--headless"),
                                 QStringLiteral("--no-sandbox"),
                                 QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--disable-quic"),
                                 QStringLiteral("--no-first-run"),
                                 QStringLiteral("--disable-background-networking"),
                                 QStringLiteral("--disable-component-update"),
                                 QStringLiteral("--disable-sync"),
                                 QStringLiteral("--user-data-dir=") + profile.path()};
        const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
        QProcess c;
        c.start(QStringLiteral("chromium"), common + QStringList{QStringLiteral("--dump-dom"), url});
        c.waitForFinished(120000);
        const QString out = QString::fromUtf8(c.readAllStandardOutput());
        QProcess s;
        s.start(
            QStringLiteral("chromium"),
            common
                + QStringList{QStringLiteral("--window-size=1280,900"), QStringLiteral("--screenshot=") + shot, url});
        s.waitForFinished(120000);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        sim_ = std::make_unique<SimProcess>(QStringList{QStringLiteral("--records"), QStringLiteral("1200")});
        QVERIFY2(sim_->start(), qPrintable(sim_->errorText()));
        fleet_ = dir_.writeFleet({{Markup, sim_->port(), 105, false}});
        QVERIFY(!fleet_.isEmpty());
        db_ = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("punches.sqlite"));
        const AttctlRun r = attctl(syncArgs());
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        identity_ = QRegularExpression(QStringLiteral("identity=([0-9A-F]+)")).match(r.out).captured(1);
        QVERIFY(!identity_.isEmpty());
    }

    // Every page in a real browser: the fleet, the terminal with its charts, the punches of a day
    // paged with their CSV. The terminal's name is markup: it shows as those characters and runs nothing.
    void pagesInABrowser()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            QSKIP("chromium is not installed (scripts/setup installs it)");
        Server server;
        QVERIFY(server.start({QStringLiteral("--db"), db_}));
        const QString fleet = dom(server.port, QStringLiteral("/"), dir_.filePath(QStringLiteral("fleet.png")));
        QVERIFY2(fleet.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")) && !fleet.contains(Markup),
                 qPrintable(fleet));
        QVERIFY(fleet.contains(QStringLiteral("1 terminals"))
                && fleet.contains(QStringLiteral("/terminal/") + identity_));
        QVERIFY(fleet.contains(QStringLiteral("<meter")) && fleet.contains(QStringLiteral("class=\"state ")));
        QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("fleet.png"))).size() > 1000);
        const QString terminal =
            dom(server.port, QStringLiteral("/terminal/") + identity_, dir_.filePath(QStringLiteral("t.png")));
        QVERIFY2(terminal.contains(QStringLiteral("Last syncs"))
                     && terminal.contains(QStringLiteral("<title>&lt;script&gt;")),
                 qPrintable(terminal));
        // The punches of the simulator's first day, a page of 500 of them, then the next page.
        const Answer api = exchange(server.port, get(server.port, "/api/punches?date=2009-03-02"));
        const QJsonObject page = QJsonDocument::fromJson(api.body).object();
        const int firstDay = int(page.value(QStringLiteral("punches")).toArray().size());
        QVERIFY2(firstDay > 0 && firstDay <= 500, api.body.left(300).constData());
        const QString punches = dom(server.port,
                                    QStringLiteral("/punches?date=2009-03-02&terminal=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(Markup)),
                                    dir_.filePath(QStringLiteral("p.png")));
        QCOMPARE(punches.count(QStringLiteral("<tr><td>2009-03-02 ")), firstDay);
        const Answer csv = exchange(
            server.port, get(server.port, "/punches.csv?date=2009-03-02&terminal=" + QUrl::toPercentEncoding(Markup)));
        QCOMPARE(csv.body.count("\r\n"), firstDay + 1);
        QVERIFY(csv.head.contains("Content-Disposition: attachment"));
        QVERIFY2(csv.body.contains(",2009-03-02T") && !csv.body.contains("Z,"), csv.body.left(300).constData());
        // The daily report of that day: a row per card, the same in the page and in its JSON.
        const Answer report = exchange(server.port, get(server.port, "/api/report?from=2009-03-02&to=2009-03-02"));
        const QJsonObject days = QJsonDocument::fromJson(report.body).object();
        const int cards = int(days.value(QStringLiteral("rows")).toArray().size());
        QVERIFY2(cards > 0 && days.value(QStringLiteral("total")).toInt() == cards, report.body.left(300).constData());
        const QString attendance = dom(server.port, QStringLiteral("/report?from=2009-03-02&to=2009-03-02"),
                                       dir_.filePath(QStringLiteral("r.png")));
        QVERIFY2(attendance.contains(QStringLiteral("<h2>2009-03-02</h2>")), qPrintable(attendance.left(2000)));
        QCOMPARE(attendance.count(QStringLiteral("<tr><td>")), cards);
        QCOMPARE(exchange(server.port, get(server.port, "/api/report?from=2001-01-01&to=2009-03-02")).status, 400);
    }

    // Off the loopback only with a token; a wrong one gets nothing of the fleet; the form's cookie is
    // HttpOnly and SameSite=Strict; another host name and a write are refused.
    void whoMayRead()
    {
        QCOMPARE(attctl({QStringLiteral("serve"), QStringLiteral("--db"), db_, QStringLiteral("--listen"),
                         QStringLiteral("0.0.0.0:0")})
                     .code,
                 2);
        const QString tokenFile = dir_.filePath(QStringLiteral("token"));
        QFile t(tokenFile);
        QVERIFY(t.open(QIODevice::WriteOnly) && t.write("0123456789abcdef0123\n") > 0);
        t.close();
        Server server;
        QVERIFY(server.start({QStringLiteral("--db"), db_, QStringLiteral("--token-file"), tokenFile}));
        const quint16 p = server.port;
        for (const QByteArray &wrong : {QByteArray(), QByteArray("Authorization: Bearer 0123456789abcdef0124\r\n"),
                                        QByteArray("Cookie: zevo_session=0123456789abcdef0123\r\n")}) {
            for (const QByteArray &path : {QByteArray("/"), QByteArray("/api/status"), QByteArray("/metrics")}) {
                const Answer a = exchange(p, get(p, path, wrong));
                QCOMPARE(a.status, 401);
                QVERIFY(!a.body.contains("alert") && !a.body.contains(identity_.toLatin1()));
            }
        }
        QVERIFY(exchange(p, get(p, "/api/status", "Authorization: Bearer 0123456789abcdef0123\r\n"))
                    .body.contains(identity_.toLatin1()));
        const Answer login = exchange(
            p,
            "POST /login HTTP/1.1\r\nHost: localhost:" + QByteArray::number(p)
                + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 26\r\n\r\ntoken=0123456789abcdef0123");
        QCOMPARE(login.status, 303);
        const QByteArray cookie =
            QRegularExpression(QStringLiteral("Set-Cookie: ([^;]+);[^\r]*HttpOnly; SameSite=Strict"))
                .match(QString::fromLatin1(login.head))
                .captured(1)
                .toLatin1();
        QVERIFY2(!cookie.isEmpty() && !cookie.contains("0123456789abcdef0123"), login.head.constData());
        QVERIFY(exchange(p, get(p, "/", "Cookie: " + cookie + "\r\n")).body.contains("&lt;script&gt;"));
        QCOMPARE(exchange(p,
                          "GET / HTTP/1.1\r\nHost: attacker.example:" + QByteArray::number(p)
                              + "\r\nAuthorization: Bearer 0123456789abcdef0123\r\n\r\n")
                     .status,
                 421);
        QCOMPARE(exchange(p, "DELETE / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(p) + "\r\n\r\n").status, 405);
        QCOMPARE(exchange(p,
                          "POST / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(p)
                              + "\r\nAuthorization: Bearer 0123456789abcdef0123\r\nContent-Length: 0\r\n\r\n")
                     .status,
                 405);
        QCOMPARE(exchange(p,
                          "GET / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(p)
                              + "\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n")
                     .status,
                 431);
    }

    // A head sent a byte at a time is cut at the deadline; 200 requests at once are all answered while a
    // sync writes the database, each a whole and valid answer.
    void underLoad()
    {
        Server server;
        QVERIFY(server.start({QStringLiteral("--db"), db_}));
        const quint16 p = server.port;
        QTcpSocket slow;
        slow.connectToHost(QStringLiteral("127.0.0.1"), p);
        QVERIFY(slow.waitForConnected(10000));
        slow.write("GET / HTTP/1.1\r\nHo");
        QByteArray cut;
        while (slow.state() == QAbstractSocket::ConnectedState && slow.waitForReadyRead(60000)) cut += slow.readAll();
        cut += slow.readAll();
        QVERIFY2(cut.startsWith("HTTP/1.1 408"), cut.constData());

        sim_->send(QStringLiteral("punch 1234567"));
        QProcess sync;
        sync.start(attctlPath(), syncArgs());
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 200; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QStringLiteral("127.0.0.1"), p);
        }
        for (auto &c : clients) {
            QVERIFY(c->waitForConnected(30000));
            c->write(get(p, "/api/status"));
            c->flush();  // sent now, not when the loop below reaches this client
        }
        int answered = 0;
        QStringList failures;
        for (auto &c : clients) {
            QByteArray all;
            while (c->state() == QAbstractSocket::ConnectedState && c->waitForReadyRead(60000)) all += c->readAll();
            all += c->readAll();
            const QJsonArray fleet = QJsonDocument::fromJson(all.mid(all.indexOf("\r\n\r\n") + 4)).array();
            const bool whole = all.startsWith("HTTP/1.1 200") && fleet.size() == 1
                && fleet[0].toObject().value(QStringLiteral("terminal")).toString() == Markup;
            if (!whole) failures << QString::fromUtf8(all.left(200));
            answered += whole;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0)));
        QCOMPARE(answered, 200);
        QVERIFY(sync.waitForFinished(120000));
        QCOMPARE(sync.exitCode(), 0);
        QCOMPARE(server.process.state(), QProcess::Running);
        const Answer after = exchange(p, get(p, "/api/status"));
        QCOMPARE(after.status, 200);
    }
};

QTEST_GUILESS_MAIN(WebServe)
#include "web_serve.moc"
