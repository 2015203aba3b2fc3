/* Ferrow core library: the exported C interface.
 *
 * Rules shared by every function below:
 * - An engine handle comes from fw_engine_open and stays valid until
 *   fw_engine_close. Calls on one engine may come from any thread and may
 *   overlap, except fw_engine_close, which must overlap no other call on that
 *   engine and be followed by none.
 * - Text arguments are NUL-terminated UTF-8, read once at the start of the
 *   call; invalid sequences are read as U+FFFD. The caller keeps ownership.
 *   A null text is read as the empty text unless a function says otherwise.
 * - Functions returning char* answer one JSON object as compact UTF-8 text,
 *   keys in ascending byte order at every depth. The caller owns it and frees
 *   it exactly once with fw_string_free, on any thread.
 * - Failures answer {"error":"<message>"}: "null engine" for a null handle
 *   (no text argument is read then), "internal panic" for an unexpected
 *   failure inside the call (the engine stays usable), otherwise the
 *   operation's own message. A failure of the index's own storage adds
 *   "fault": "disk_full" (its disk is full), "io_error" (reading or writing
 *   it failed) or "damaged" (the file is damaged or not an index). Once a
 *   call has found the index damaged, every call that reads or writes it
 *   answers so until fw_wipe sets it aside. A content batch that cannot store
 *   for lack of room leaves its files pending.
 * - Nothing is ever thrown across this interface; functions without a result
 *   do nothing for a null handle.
 */
#ifndef FERROW_H
#define FERROW_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FW_EXPORT __attribute__((visibility("default")))
#else
#define FW_EXPORT
#endif

typedef struct FwEngine FwEngine;

/* Opens or creates the index at db_path (its folder is created and kept
 * owner-only). Null when it cannot be opened; the reason is not reported. */
FW_EXPORT FwEngine* fw_engine_open(const char* db_path);
FW_EXPORT void fw_engine_close(FwEngine* engine);
/* Frees a text returned by this library; null is ignored. */
FW_EXPORT void fw_string_free(char* text);

/* Merges a JSON object into the configuration, stores it and answers the
 * configuration in force. A null or unreadable json is an error. */
FW_EXPORT char* fw_configure(FwEngine* engine, const char* json);
/* A full scan of the configured roots; answers the scan counts, or
 * {"paused":true} while paused. */
FW_EXPORT char* fw_scan_roots(FwEngine* engine);
/* Applies a JSON array of changed paths, each {"path":..., "recursive":...}
 * or [path, recursive]; answers like fw_scan_roots. A null json is an error. */
FW_EXPORT char* fw_apply_events(FwEngine* engine, const char* json);
/* Extracts and stores the text of the newest pending files: at most
 * batch_files (0 counts as 1), none started after budget_ms (0 counts as 1).
 * Answers {"indexed","ms","remaining","skipped"}, or {"paused":true}. */
FW_EXPORT char* fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms);
/* Asks a running scan, change batch or content batch to stop. */
FW_EXPORT void fw_cancel_indexing(FwEngine* engine);
/* While paused, scans and batches answer {"paused":true}; pausing also cancels. */
FW_EXPORT void fw_set_paused(FwEngine* engine, bool paused);
/* Marks a mounted volume offline or back online. A null path does nothing. */
FW_EXPORT void fw_set_volume_online(FwEngine* engine, const char* path, bool online);

/* Raises the engine's query generation to this one (never lowers it); every
 * running search of a lower generation stops and answers cancelled. */
FW_EXPORT void fw_begin_query(FwEngine* engine, uint64_t generation);
/* Searches file names, or file contents, at a generation (limit 0 counts as
 * 1). Answers {"generation","more","ms","query","results","total"}, or for
 * contents {"generation","ms","query","results","suggestion","total"};
 * {"cancelled":true,"generation":...} when a newer generation stopped it.
 * Excerpts mark matched words with U+0002 and U+0003. */
FW_EXPORT char* fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation);
FW_EXPORT char* fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation);
/* Ranks installed applications from memory (limit 0 counts as 1); answers
 * {"ms","query","results","total"}. Empty until fw_apps_refresh. */
FW_EXPORT char* fw_search_apps(FwEngine* engine, const char* query, uint32_t limit);
/* Rebuilds the application list from a JSON array of folder paths; null, an
 * empty array or anything unreadable means the default folders. Answers
 * {"count","ms"}. */
FW_EXPORT char* fw_apps_refresh(FwEngine* engine, const char* folders_json);
/* Parses a query without an engine and answers its JSON form. */
FW_EXPORT char* fw_parse_query(const char* query);

/* Counts, configured roots and exclusions, recent errors and flags; the error
 * envelope when the counts cannot be read. */
FW_EXPORT char* fw_stats(FwEngine* engine);
/* {"value":"..."} or {"value":null} when the key was never written. */
FW_EXPORT char* fw_meta_get(FwEngine* engine, const char* key);
/* {"ok":true}. */
FW_EXPORT char* fw_meta_set(FwEngine* engine, const char* key, const char* value);
/* Empties the index (configuration kept); {"ok":true}. A damaged index is
 * set aside instead (renamed to "<db_path>.damaged", with its "-wal" and
 * "-shm" beside it, replacing an older such set) and a new one is opened at
 * its path with the configuration in force:
 * {"ok":true,"set_aside":"<db_path>.damaged"}. Searches running meanwhile
 * finish on the old file. */
FW_EXPORT char* fw_wipe(FwEngine* engine);

/* For when fw_engine_open gave no engine: tries to open the index at db_path
 * as fw_engine_open does (creating what is missing) and closes it again.
 * {"ok":true}, or the error envelope with the reason; its "fault" is
 * "damaged" when the file is damaged or no index (a new file would help),
 * "disk_full" or "io_error" when the disk is why, and absent when the folder
 * or file cannot be made or written otherwise (a new file cannot help). A
 * null db_path answers {"error":"null path"}, as does the next one. */
FW_EXPORT char* fw_index_probe(const char* db_path);
/* Renames the index file at db_path and its "-wal" and "-shm" as fw_wipe
 * does on a damaged index; no engine may have it open. Answers
 * {"ok":true,"set_aside":"<db_path>.damaged"} or the error envelope. The next
 * fw_engine_open on db_path makes a new, empty index. */
FW_EXPORT char* fw_index_set_aside(const char* db_path);

#ifdef __cplusplus
}
#endif

#endif /* FERROW_H */
