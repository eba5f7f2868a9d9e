// The punch store on both real databases, a SQLite file and a PostgreSQL server of the test's own:
// schema creation and versions, each punch kept exactly once whatever the number and order of
// writers, one transaction per terminal, refusals that name the database, and the exports.
#include "attlink/TerminalClient.h"
#include "support/FleetFixture.h"
#include "support/LyingTerminal.h"
#include "support/PgServer.h"
#include "sync/Database.h"
#include "sync/PunchExport.h"
#include "sync/PunchSpool.h"
#include "sync/PunchStore.h"
#include "sync/Schema.h"
#include "sync/TerminalSync.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <unistd.h>

namespace {

Punch punch(quint64 serial, uint32_t card = 0x0079A785, quint64 stamp = 20261208080000)
{
    Punch p;
    p.serial = serial;
    p.card = card;
    p.stamp = stamp + serial % 60;
    return p;
}

// Yields serials first..last, failing at `failAt` when given.
std::function<bool(Punch &, QString &)> serials(quint64 first, quint64 last, quint64 failAt = 0)
{
    auto next = std::make_shared<quint64>(first);
    return [=](Punch &p, QString &error) {
        if (*next > last) return false;
        if (*next == failAt) {
            error = QStringLiteral("line cut");
            return false;
        }
        p = punch((*next)++);
        return true;
    };
}

TerminalFacts facts(const QString &identity, const QString &name = QStringLiteral("door"))
{
    TerminalFacts t;
    t.identity = identity;
    t.name = name;
    t.model = QStringLiteral("VX730K");
    t.address = 105;
    t.line = QStringLiteral("tcp:127.0.0.1:1001");
    t.timezone = QStringLiteral("Asia/Shanghai");
    t.syncedAt = QDateTime(QDate(2026, 12, 8), QTime(9, 0));
    return t;
}

}  // namespace

class SyncStore : public QObject {
    Q_OBJECT

    PgServer pg_;
    QTemporaryDir dir_;
    int databases_ = 0;

    // A fresh database of the row's kind, migrated.
    DatabaseUrl freshUrl()
    {
        QFETCH_GLOBAL(QString, kind);
        QString error;
        const QString name = QStringLiteral("db%1").arg(++databases_);
        const QString text = kind == QLatin1String("sqlite")
            ? QStringLiteral("sqlite:") + dir_.filePath(name + QStringLiteral(".sqlite"))
            : pg_.createDatabase(name);
        if (text.isEmpty()) qWarning("%s", qPrintable(pg_.errorText()));
        return *DatabaseUrl::parse(text, error);
    }

    std::unique_ptr<Database> openMigrated(const DatabaseUrl &url)
    {
        QString error;
        auto db = Database::open(url, error);
        if (!db)
            qWarning("%s", qPrintable(error));
        else if (!Schema::migrate(*db, error)) {
            qWarning("%s", qPrintable(error));
            db.reset();
        }
        return db;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(pg_.start(), qPrintable(pg_.errorText()));
    }

    void initTestCase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    void schemaIsCreatedOnceAndNewerVersionsRefused()
    {
        const DatabaseUrl url = freshUrl();
        QString error;
        auto db = Database::open(url, error);
        QVERIFY2(db, qPrintable(error));
        QCOMPARE(Schema::version(*db, error), 0);
        QVERIFY2(Schema::migrate(*db, error), qPrintable(error));
        QCOMPARE(Schema::version(*db, error), Schema::Current);
        QVERIFY2(Schema::migrate(*db, error), qPrintable(error));  // again: nothing to do
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM zevo_schema")), 1);
        QVERIFY2(Schema::checkWritable(*db, error), qPrintable(error));

        QVERIFY(db->exec(QStringLiteral("UPDATE zevo_schema SET version = 99"), error));
        QVERIFY(!Schema::migrate(*db, error));
        QVERIFY2(error.startsWith(QStringLiteral("database ") + url.display()), qPrintable(error));
        QVERIFY2(
            error.contains(QStringLiteral("schema version 99 is newer than this program's %1").arg(Schema::Current)),
            qPrintable(error));
    }

    void concurrentFirstRunsMigrateOnce()
    {
        const DatabaseUrl url = freshUrl();
        // Two programs that find the same empty database at once.
        QString errors[2];
        bool ok[2] = {false, false};
        QList<QThread *> threads;
        for (int i = 0; i < 2; ++i)
            threads << QThread::create([&, i] {
                auto db = Database::open(url, errors[i]);
                ok[i] = db && Schema::migrate(*db, errors[i]);
            });
        for (QThread *t : threads) t->start();
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QVERIFY2(ok[0], qPrintable(errors[0]));
        QVERIFY2(ok[1], qPrintable(errors[1]));
    }

    void eachPunchIsStoredOnceAndLastSerialOnlyRises()
    {
        const DatabaseUrl url = freshUrl();
        auto db = openMigrated(url);
        QVERIFY(db);
        PunchStore store(*db);
        QString error;
        quint64 last = 99;
        QVERIFY2(store.lastSerial(QStringLiteral("A1"), last, error), qPrintable(error));
        QCOMPARE(last, quint64(0));

        qint64 inserted = 0;
        QVERIFY2(store.store(facts(QStringLiteral("A1")), serials(1, 2500), 2500, inserted, error), qPrintable(error));
        QCOMPARE(inserted, 2500);
        // A sync that collected an overlapping range (killed before it could record its progress).
        QVERIFY2(store.store(facts(QStringLiteral("A1")), serials(2000, 3000), 3000, inserted, error),
                 qPrintable(error));
        QCOMPARE(inserted, 500);
        // A slower sync of the same terminal that collected less: its last serial must not win.
        QVERIFY2(store.store(facts(QStringLiteral("A1")), serials(1, 10), 10, inserted, error), qPrintable(error));
        QCOMPARE(inserted, 0);
        QVERIFY(store.lastSerial(QStringLiteral("A1"), last, error));
        QCOMPARE(last, quint64(3000));
        // Another terminal may use the same serials.
        QVERIFY2(store.store(facts(QStringLiteral("B2"), QStringLiteral("gate")), serials(1, 5), 5, inserted, error),
                 qPrintable(error));
        QCOMPARE(inserted, 5);
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM punches")), 3005);
        QCOMPARE(
            number(
                *db,
                QStringLiteral(
                    "SELECT count(DISTINCT serial) FROM punches p JOIN terminals t ON t.id = p.terminal_id WHERE t.identity = 'A1'")),
            3000);
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM cards")), 1);
    }

    void aFailedSourceKeepsNothing()
    {
        auto db = openMigrated(freshUrl());
        QVERIFY(db);
        PunchStore store(*db);
        QString error;
        qint64 inserted = 0;
        // The failure comes after two full batches were inserted: the transaction takes them back.
        QVERIFY(!store.store(facts(QStringLiteral("C3")), serials(1, 5000, 2 * PunchStore::BatchRows + 7), 5000,
                             inserted, error));
        QCOMPARE(error, QStringLiteral("line cut"));
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM punches")), 0);
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM terminals")), 0);
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM cards")), 0);
        quint64 last = 1;
        QVERIFY(store.lastSerial(QStringLiteral("C3"), last, error));
        QCOMPARE(last, quint64(0));
        // The same store is fine afterwards, cards included.
        QVERIFY2(store.store(facts(QStringLiteral("C3")), serials(1, 3), 3, inserted, error), qPrintable(error));
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM cards")), 1);
    }

    // The sync of terminals that lie: a reply skipping records it counts stores and clears nothing;
    // a deletion count beyond the serial asked for is a failed clear, not a success.
    void lyingTerminalsLoseNothing()
    {
        auto db = openMigrated(freshUrl());
        QVERIFY(db);
        PunchStore store(*db);
        PunchSpool spool;
        FleetTerminal door;
        door.name = QStringLiteral("door");
        door.address = LyingTerminal::Address;
        door.clearAfterSync = true;
        const auto syncWith = [&](const LyingTerminal &t) {
            TerminalClient client{LinkSettings{}};
            if (!client.openTcp(QStringLiteral("127.0.0.1"), t.port()).ok()) qFatal("cannot connect");
            return syncTerminal(client, door, &store, spool, SyncOptions{});
        };

        LyingTerminal skips(LyingTerminal::Mode::SinceSkips, 600);
        TerminalResult r = syncWith(skips);
        QCOMPARE(r.error,
                 QStringLiteral(
                     "collection failed: damaged reply: it sent serials from 4 where its count puts the oldest at 1"));
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM punches")), 0);
        QCOMPARE(skips.deleteRequests(), 0);

        LyingTerminal greedy(LyingTerminal::Mode::DeletesTooMany, 600);
        r = syncWith(greedy);
        QCOMPARE(r.newRecords, 600);
        QVERIFY(!r.cleared);
        QCOMPARE(r.error,
                 QStringLiteral("stored, but clearing the terminal failed (the next sync clears them): damaged "
                                "reply: 602 records deleted, but at most 600 can have a serial up to 600"));
        QCOMPARE(number(*db, QStringLiteral("SELECT count(DISTINCT serial) FROM punches")), 600);
    }

    void concurrentWritersNeverDuplicate()
    {
        const DatabaseUrl url = freshUrl();
        QVERIFY(openMigrated(url));
        // Four writers (as four processes on four machines would be) store overlapping ranges of
        // the same terminal at once.
        QString errors[4];
        bool ok[4] = {};
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i)
            threads << QThread::create([&, i] {
                auto db = Database::open(url, errors[i]);
                if (!db) return;
                PunchStore store(*db);
                qint64 inserted = 0;
                ok[i] = true;
                for (int round = 0; round < 4 && ok[i]; ++round) {
                    const quint64 first = quint64(1 + (i + round) % 4 * 500);
                    ok[i] = store.store(facts(QStringLiteral("D4")), serials(first, first + 1499), first + 1499,
                                        inserted, errors[i]);
                }
            });
        for (QThread *t : threads) t->start();
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        for (int i = 0; i < 4; ++i) QVERIFY2(ok[i], qPrintable(errors[i]));
        auto db = openMigrated(url);
        QCOMPARE(number(*db, QStringLiteral("SELECT count(*) FROM punches")), 3000);
        QCOMPARE(number(*db, QStringLiteral("SELECT last_serial FROM terminals")), 3000);
    }

    void exportsCsvAndJsonLinesWithFilters()
    {
        auto db = openMigrated(freshUrl());
        QVERIFY(db);
        PunchStore store(*db);
        QString error;
        qint64 inserted = 0;
        std::vector<Punch> punches = {punch(1, 7, 20261207235959), punch(2, 4294967295u, 20261208000000),
                                      punch(3, 0x0079A785, 20261208120000), punch(4, 1, 20261209000000)};
        for (Punch &p : punches) p.stamp -= p.serial % 60;
        punches[1].flag = {'F', 'F', '9', '9'};
        punches[2].flag = {'"', ',', '\'', '\\'};
        size_t at = 0;
        QVERIFY2(store.store(
                     facts(QStringLiteral("E5"), QStringLiteral("大门, \"east\"")),
                     [&](Punch &p, QString &) {
                         if (at == punches.size()) return false;
                         p = punches[at++];
                         return true;
                     },
                     4, inserted, error),
                 qPrintable(error));
        QVERIFY2(store.store(facts(QStringLiteral("F6"), QStringLiteral("back")), serials(1, 1), 1, inserted, error),
                 qPrintable(error));

        auto run = [&](const QString &format, const QString &from, const QString &to, const QString &terminal) {
            ExportFilter filter;
            filter.terminal = terminal;
            QString why;
            if (!from.isEmpty() && !PunchExport::readFrom(from, filter, why)) return why;
            if (!to.isEmpty() && !PunchExport::readTo(to, filter, why)) return why;
            QByteArray out;
            qint64 rows = 0;
            auto f = PunchExport::formatter(format);
            if (!PunchExport::write(
                    *db, filter, *f,
                    [&out](const QByteArray &piece) {
                        out += piece;
                        return true;
                    },
                    rows, why))
                return why;
            return QString::fromUtf8(out);
        };
        QCOMPARE(
            run(QStringLiteral("csv"), QStringLiteral("2026-12-08"), QStringLiteral("2026-12-08"),
                QStringLiteral("大门, \"east\"")),
            QStringLiteral("terminal,identity,serial,card,card_hex,time,flag,suspect\r\n"
                           "\"大门, \"\"east\"\"\",E5,2,4294967295,FFFFFFFF,2026-12-08T00:00:00,FF99,\r\n"
                           "\"大门, \"\"east\"\"\",E5,3,0007972741,0079A785,2026-12-08T12:00:00,\"\"\",'\\\",\r\n"));
        QCOMPARE(
            run(QStringLiteral("jsonl"), QStringLiteral("2026-12-08T12:00:00"), QString(), QString()),
            QStringLiteral(
                "{\"terminal\":\"大门, \\\"east\\\"\",\"identity\":\"E5\",\"serial\":3,\"card\":\"0007972741\","
                "\"card_hex\":\"0079A785\",\"time\":\"2026-12-08T12:00:00\",\"utc\":\"2026-12-08T12:00:00+08:00\",\"flag\":\"\\\",'\\\\\",\"suspect\":\"\"}\n"
                "{\"terminal\":\"大门, \\\"east\\\"\",\"identity\":\"E5\",\"serial\":4,\"card\":\"0000000001\","
                "\"card_hex\":\"00000001\",\"time\":\"2026-12-09T00:00:00\",\"utc\":\"2026-12-09T00:00:00+08:00\",\"flag\":\"0000\",\"suspect\":\"\"}\n"));
        // Everything, in time order across terminals; the end of a range is inclusive to the second.
        const QStringList all = run(QStringLiteral("csv"), QString(), QStringLiteral("2026-12-08T08:00:01"), QString())
                                    .split(QStringLiteral("\r\n"));
        QCOMPARE(all.size(), 5);
        QVERIFY2(all[1].contains(QStringLiteral(",1,0000000007,")), qPrintable(all[1]));
        QVERIFY2(all[3].startsWith(QStringLiteral("back,F6,1,")), qPrintable(all[3]));
        QVERIFY(run(QStringLiteral("csv"), QStringLiteral("08.12.2026"), QString(), QString())
                    .startsWith(QStringLiteral("wants a date")));

        // Filters that can only select nothing by mistake are named; a known name or a range is not.
        ExportFilter filter;
        PunchExport::FilterProblem problem;
        QVERIFY(PunchExport::readFrom(QStringLiteral("2026-12-09"), filter, error)
                && PunchExport::readTo(QStringLiteral("2026-12-08"), filter, error));
        QVERIFY2(PunchExport::checkFilter(*db, filter, problem, error), qPrintable(error));
        QCOMPARE(problem, PunchExport::FilterProblem::EmptyRange);
        filter = {};
        filter.terminal = QStringLiteral("nobody");
        QVERIFY(PunchExport::checkFilter(*db, filter, problem, error));
        QCOMPARE(problem, PunchExport::FilterProblem::UnknownTerminal);
        filter.terminal = QStringLiteral("back");
        QVERIFY(PunchExport::checkFilter(*db, filter, problem, error) && problem == PunchExport::FilterProblem::None);

        // For a spreadsheet, cells that would run as formulas are made text; plain CSV keeps them as they are.
        Punch formula = punch(1, 9, 20261210080000);
        formula.flag = {'-', '1', '+', '1'};
        bool given = false;
        QVERIFY2(store.store(
                     facts(QStringLiteral("A8"), QStringLiteral("=HYPERLINK(\"x\")")),
                     [&](Punch &p, QString &) { return !std::exchange(given, true) && (p = formula, true); }, 1,
                     inserted, error),
                 qPrintable(error));
        filter = {};
        filter.terminal = QStringLiteral("=HYPERLINK(\"x\")");
        for (const bool safe : {true, false}) {
            QByteArray out;
            qint64 rows = 0;
            QVERIFY2(PunchExport::write(
                         *db, filter, *PunchExport::formatter(QStringLiteral("csv"), {.spreadsheetSafe = safe}),
                         [&out](const QByteArray &piece) {
                             out += piece;
                             return true;
                         },
                         rows, error),
                     qPrintable(error));
            QCOMPARE(
                out.split('\n').value(1),
                safe ? QByteArray("\"'=HYPERLINK(\"\"x\"\")\",A8,1,0000000009,00000009,2026-12-10T08:00:01,'-1+1,\r")
                     : QByteArray("\"=HYPERLINK(\"\"x\"\")\",A8,1,0000000009,00000009,2026-12-10T08:00:01,-1+1,\r"));
        }
    }

    void refusalsNameTheDatabase()
    {
        QFETCH_GLOBAL(QString, kind);
        QString error;
        if (kind == QLatin1String("sqlite")) {
            // A file that is not a database is refused, not overwritten.
            const QString path = dir_.filePath(QStringLiteral("notes.sqlite"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
            f.close();
            const DatabaseUrl url = *DatabaseUrl::parse(QStringLiteral("sqlite:") + path, error);
            auto db = Database::open(url, error);
            QVERIFY(!db || !Schema::migrate(*db, error));
            QVERIFY2(error.startsWith(QStringLiteral("database sqlite:") + path + QStringLiteral(": ")),
                     qPrintable(error));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
            f.close();
            QVERIFY(!Database::open(*DatabaseUrl::parse(QStringLiteral("sqlite:/nonexistent/x.sqlite"), error), error));
            QCOMPARE(error,
                     QStringLiteral("database sqlite:/nonexistent/x.sqlite: the folder /nonexistent does not exist"));
            if (::geteuid() == 0)
                return;  // root writes to read-only files; the role test below covers it on PostgreSQL
            const DatabaseUrl ro = freshUrl();
            QVERIFY(openMigrated(ro));
            QFile::setPermissions(ro.path, QFile::ReadOwner);
            auto rdb = Database::open(ro, error);
            QVERIFY2(rdb, qPrintable(error));
            QVERIFY(!Schema::checkWritable(*rdb, error));
            QVERIFY2(error.startsWith(QStringLiteral("database ") + ro.display())
                         && error.contains(QStringLiteral("does not accept writes")),
                     qPrintable(error));
            return;
        }
        // A role that may read but not write.
        const DatabaseUrl url = freshUrl();
        QVERIFY(openMigrated(url));
        QVERIFY2(
            pg_.sql(
                QStringLiteral("postgres"),
                QStringLiteral(
                    "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'reader') THEN CREATE ROLE reader LOGIN; END IF; END $$")),
            qPrintable(pg_.errorText()));
        QVERIFY(pg_.sql(url.database, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader")));
        DatabaseUrl reader = url;
        reader.user = QStringLiteral("reader");
        auto db = Database::open(reader, error);
        QVERIFY2(db, qPrintable(error));
        QVERIFY2(Schema::migrate(*db, error), qPrintable(error));  // current already: nothing to write
        QVERIFY(!Schema::checkWritable(*db, error));
        QVERIFY2(error.startsWith(QStringLiteral("database postgresql://reader@127.0.0.1:"))
                     && error.contains(QStringLiteral("does not accept writes")),
                 qPrintable(error));
        // No server at all.
        DatabaseUrl nowhere = url;
        nowhere.port = 1;
        QVERIFY(!Database::open(nowhere, error));
        QVERIFY2(error.startsWith(QStringLiteral("database postgresql://zevo@127.0.0.1:1/"))
                     && error.contains(QStringLiteral("cannot open")),
                 qPrintable(error));
    }

    void urls()
    {
        QFETCH_GLOBAL(QString, kind);
        if (kind != QLatin1String("sqlite")) return;
        QString error;
        const auto pg = DatabaseUrl::parse(QStringLiteral("postgresql://payroll:s%40cret@db.example:6543/att"), error);
        QVERIFY(pg);
        QCOMPARE(pg->user, QStringLiteral("payroll"));
        QCOMPARE(pg->password, QStringLiteral("s@cret"));
        QCOMPARE(pg->port, 6543);
        QCOMPARE(pg->display(), QStringLiteral("postgresql://payroll@db.example:6543/att"));
        QVERIFY(!DatabaseUrl::parse(QStringLiteral("mysql://u:pw@h/d"), error));
        QVERIFY2(!error.contains(QStringLiteral("pw")), qPrintable(error));
        QVERIFY(!DatabaseUrl::parse(QStringLiteral("postgresql://u@h:5432/"), error));
        QVERIFY(!DatabaseUrl::parse(QStringLiteral("sqlite:"), error));
        // libpq's parameters, quoted for it; an IPv6 host shown in its brackets.
        const auto six = DatabaseUrl::parse(
            QStringLiteral("postgresql://u:pw@[::1]:5433/d?sslmode=verify-full&sslrootcert=/etc/ca%20it's.pem"), error);
        QVERIFY2(six, qPrintable(error));
        QCOMPARE(six->host, QStringLiteral("::1"));
        QCOMPARE(six->display(),
                 QStringLiteral("postgresql://u@[::1]:5433/d?sslmode=verify-full&sslrootcert=/etc/ca it's.pem"));
        QCOMPARE(six->parameterText(), QStringLiteral("sslmode='verify-full';sslrootcert='/etc/ca it\\'s.pem'"));
        for (const char *bad : {"?colour=blue", "?password=pw", "?options=a;b"}) {
            QVERIFY(!DatabaseUrl::parse(QStringLiteral("postgresql://u@h/d") + QLatin1String(bad), error));
            QVERIFY2(error.startsWith(QStringLiteral("database URL postgresql://u@h:5432/d: "))
                         && !error.contains(QStringLiteral("pw")),
                     qPrintable(error));
        }
        QVERIFY(error.contains(QStringLiteral("may not hold")));
        QVERIFY(DatabaseUrl::defaultLocation().path.endsWith(QStringLiteral("/zevo/punches.sqlite")));
    }
};

QTEST_GUILESS_MAIN(SyncStore)
#include "sync_store.moc"
