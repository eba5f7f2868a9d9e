#pragma once

#include <QString>
#include <optional>

// Where the punches are kept, as the operator writes it: `sqlite:PATH` or
// `postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE` (`postgres://` too). Without a URL, a SQLite file
// under the user's XDG data folder.
struct DatabaseUrl {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path;  // SQLite file
    QString user, password, host, database;
    int port = 5432;

    // The URL as shown in messages: never the password.
    QString display() const;

    // The URL, or nothing with `error` saying what is wrong with it.
    static std::optional<DatabaseUrl> parse(const QString &text, QString &error);
    // $XDG_DATA_HOME/zevo/punches.sqlite (~/.local/share/zevo/punches.sqlite).
    static DatabaseUrl defaultLocation();
};
