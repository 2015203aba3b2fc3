/* Opens an index in a fresh folder, reads the statistics and closes it. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ferrow.h"

int main(void) {
  const char* tmp = getenv("TMPDIR");
  char folder[4096];
  char db_path[4200];
  char* stats;
  FwEngine* engine;
  int ok;

  /* An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the X's in place, so folder
     holds the real name afterwards. */
  snprintf(folder, sizeof folder, "%s/ferrow-c-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  snprintf(db_path, sizeof db_path, "%s/index/index.sqlite", folder);

  engine = fw_engine_open(db_path);
  if (engine == NULL) {
    fprintf(stderr, "fw_engine_open failed for %s\n", db_path);
    return 1;
  }
  stats = fw_stats(engine);
  /* The ten characters compared include the comma, so the count must be exactly 0. */
  ok = stats != NULL && strncmp(stats, "{\"apps\":0,", 10) == 0 && strstr(stats, "\"scan_in_progress\":false") != NULL;
  if (!ok) fprintf(stderr, "unexpected statistics: %s\n", stats ? stats : "(null)");
  /* Freed only here because the message above still prints it. */
  fw_string_free(stats);
  fw_engine_close(engine);

  /* The index folder and its files. */
  {
    /* rmdir removes only empty folders, so the files go first; unlink results are ignored because
       closing may already have removed the side files. */
    const char* suffixes[] = {"", "-wal", "-shm"};
    size_t i;
    char path[4300];
    for (i = 0; i < sizeof suffixes / sizeof suffixes[0]; ++i) {
      snprintf(path, sizeof path, "%s%s", db_path, suffixes[i]);
      unlink(path);
    }
    snprintf(path, sizeof path, "%s/index", folder);
    rmdir(path);
    rmdir(folder);
  }
  return ok ? 0 : 1;
}
