#pragma once

#include <QList>
#include <QString>
#include <optional>

// Where the punches are kept, as the operator writes it: `sqlite:PATH` or
// `postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?PARAMETER=VALUE&...]` (`postgres://` too; an IPv6
// host in brackets; the parameters are libpq's: sslmode, sslrootcert, ...). Without a password there,
// libpq looks in PGPASSWORD and ~/.pgpass. Without a URL, a SQLite file under the user's XDG data folder.
struct DatabaseUrl {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path;  // SQLite file
    QString user, password, host, database;
    int port = 5432;
    QList<std::pair<QString, QString>> parameters;  // libpq's connection parameters, in the URL's order

    // The URL as shown in messages: never a password.
    QString display() const;
    // The parameters as libpq's "key='value'" words, separated by ';' (as Qt's driver takes them).
    QString parameterText() const;

    // The URL, or nothing with `error` saying what is wrong with it.
    static std::optional<DatabaseUrl> parse(const QString &text, QString &error);
    // $XDG_DATA_HOME/zevo/punches.sqlite (~/.local/share/zevo/punches.sqlite).
    static DatabaseUrl defaultLocation();
};
