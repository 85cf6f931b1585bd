#pragma once
// An index as an earlier version of the program left it, made from the newest version's
// tables: the SQL that takes a new index back to version 9 (no waiting chat lines), 8 (the
// chat tables stay the newest ones, which a later step makes anew), 7 (no kept catalogue
// either), 6 (no events either) or 5 (one full-text row per chat line, each holding the
// line's text, game time, team flag and speaker).
#include <string>

namespace testsupport {

inline std::string olderIndexSql(int version)
{
    std::string sql = "DROP TABLE chat_waiting; DROP TABLE shown_catalogue_patches; ";
    if (version <= 7)
        sql += "DROP TRIGGER shown_catalogue_insert; DROP TRIGGER shown_catalogue_delete; "
               "DROP TRIGGER shown_catalogue_row; DROP TRIGGER shown_catalogue_read; DROP TABLE shown_catalogue; "
               "DROP TABLE shown_catalogue_changes; ";
    if (version <= 6)
        sql += "DROP TRIGGER events_forget; DROP TABLE events; DROP TABLE event_reads; ";
    if (version <= 5)
        sql += "DROP TRIGGER chat_text_removed; DROP TABLE chat_text; DROP TABLE chat_said; DROP TABLE chat_texts; "
               "CREATE VIRTUAL TABLE chat_text USING fts5(text, game_ms UNINDEXED, team_only UNINDEXED, "
               "speaker UNINDEXED, columnsize=0); "
               "INSERT INTO chat_text(rowid, text, game_ms, team_only, speaker) "
               "SELECT (demo_id << 20) | line, text, game_ms, team_only, speaker FROM chat; "
               "CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN "
               "DELETE FROM chat_text WHERE rowid = (old.demo_id << 20) | old.line; END; ";
    return sql + "PRAGMA user_version = " + std::to_string(version);
}

} // namespace testsupport
