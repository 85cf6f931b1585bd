#pragma once
#include "catalogue/ConversionError.h"
#include "catalogue/DemoEntry.h"
#include "catalogue/DemoHeaderRecord.h"
#include "catalogue/Reporter.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>

// Demo header reading and the small services shared across the program: value lookups in
// a server information text (a DemoInfo: \key\value\...\), score tables, wildcard
// matching, hh:mm:ss conversions and display texts.
//
// Demo bytes become text one byte per character (Latin-1).

// The last full header read. Lives for the whole run; the caller clears it before a read.
extern DemoHeaderRecord DemoHeader;

// Size of the prefix a quick read looks at.
inline constexpr qsizetype QuickReadBytes = 1000;

// ---- Reads of demo files on disk ------------------------------------------------------

// Full read: loads the whole file and fills DemoHeader (appending to Players and Scores);
// a later format (".dm_68") is decoded by its format (ScanDemoOfName).
// A file of 0 bytes changes nothing. A file that cannot be opened or read is reported as
// "DEBUG: Demo Parsing Error in proc GetFromDemo"; a buffer that cannot be allocated as
// "DEBUG:  Memory Allocation Error in proc GetFromDemo". After a report BusyCount is 0.
void GetFromDemo(const QString& path);

// Quick read: the server information found in the first 1000 bytes, followed by one
// backslash; empty when nothing was found, when size is 0 or the file cannot be read. A
// later format (".dm_68") gives the server information of its game state.
QString QuickInfoFromDemo(qint64 size, const QString& path);

// ---- The scans, on bytes already in memory (disk files and pak members alike) ----------

// The full scan: sets header.MapTitle / MapMusic from the first records, appends every
// player record and score table, then sets header.Info. May throw std::bad_alloc.
void ScanDemoBytes(QByteArrayView data, DemoHeaderRecord& header);

// The full scan by the format a demo's file or member name names (demoformat::ProtocolOfName
// of its last part): a later format through modern::ScanDemo, which also sets DurationMs
// when it measured the playing time (Info is one backslash when its game state cannot be
// decoded, as a .dm3 scan that finds nothing gives); a .dm3 through ScanDemoBytes.
void ScanDemoOfName(QByteArrayView data, const QString& name, DemoHeaderRecord& header);

// The quick scan: the first string longer than 20 bytes holding "\gamename", followed by
// one backslash, or empty. Looks at all of data; callers pass at most 1000 bytes.
QString QuickInfoFromBytes(QByteArrayView data);

// The quick scan's find: the server information string inside data, or a null view.
QByteArrayView FindQuickInfo(QByteArrayView data);

// The quick read's file access: up to QuickReadBytes of the file into buffer; the count
// read, 0 when size is 0 or the file cannot be read.
qsizetype ReadDemoHead(qint64 size, const QString& path, char* buffer);

// Reports text through the reporter and sets BusyCount to 0 (the failure rule of the
// full reads).
void ReportReadFailure(const QString& text);

// ---- Formats --------------------------------------------------------------------------

// The locale's short date, a blank and its long time; only the date at exactly midnight.
QString FormatDemoDate(const QDateTime& localTime);
// The locale's long time format without the time-zone name, as a file listing shows times.
QString LongTimeFormat();

// "x.xx MB" (two decimals, the locale's decimal separator) from 1 MB on, else whole "KB".
QString FormatDemoSize(qint64 size);

// A file's last-write time in local time, truncated to the two-second steps of DOS times.
QDateTime DemoFileTime(const QString& path);

// ---- Lookups ---------------------------------------------------------------------------

// Value of key in DemoHeader.Info, or "-1".
QString GetDemoInfoValue(const QString& key);

// Value of key in info: the text after the first "key\" up to the next backslash (empty
// when none follows), or "-1" when "key\" does not occur.
QString GetInfoValue(const QString& key, const QString& info);

// The same lookup with the key already followed by its backslash ("mapname\\").
QString InfoValueOf(QStringView keyWithBackslash, QStringView info);

// Value of key (written with its leading backslash, e.g. "\model") in a player text: the
// text after the first "key\" up to the next backslash or the end, or "-1".
QString GetPlayerValue(const QString& text, const QString& key);

// Word n (n >= 2) of a score table, at most three characters of it, as an integer.
// Throws ConversionError when the word is not a decimal number.
int GetScoreWord(const QString& scores, int n);

// Score of client x in the last entry of DemoHeader.Scores, or -9999.
int GetPlayerScore(int x);

// Whole-text match with "*" (any run) and "?" (one character); case-sensitive.
bool MatchWildcard(const QString& text, const QString& pattern);

// ---- Time conversions ------------------------------------------------------------------

// hh:mm:ss with at least two digits per part; hours unbounded (360000 -> "100:00:00").
QString SecondsToTime(std::uint32_t seconds);

// Characters 1-2 hours, 4-5 minutes, 7-8 seconds. Throws ConversionError on a part that
// is not a decimal number.
int TimeToSeconds(const QString& time);

// The length a row shows, in whole seconds: its exact playing time once the collection index
// has read the demo whole (DurationMs, cut to whole seconds), else the estimate of its Length
// text; -1 when that text is no time.
std::int64_t RowLengthSeconds(const DemoEntry& row);
// The Length text a row shows: the exact time as hh:mm:ss once known, else its estimate.
QString RowLengthText(const DemoEntry& row);
// Whether the row's Length is still an estimate (the exact time is not known).
inline bool RowLengthEstimated(const DemoEntry& row) { return row.DurationMs < 0; }

// ---- Display texts ---------------------------------------------------------------------

QString YesNoText(const QString& value);    // "1" YES, "0" NO, else N/A
QString LimitText(const QString& value);    // "-1" N/A, "0" N/S, else the value
QString GameTypeText(const QString& value); // "0".."4" the game type's name, else N/A
QString PlayerFileName(const QString& name); // the name unchanged
