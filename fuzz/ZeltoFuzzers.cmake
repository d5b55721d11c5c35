# The fuzz targets, each fuzz/<name>.cpp with its seeds in seeds/<name>/,
# the inputs that once crashed it in crashes/<name>/ (when there are any) and
# the dictionary <name without "Fuzzer">.dict when there is one. Both builds
# read this list: the program's, which replays the seeds and crashes among
# the tests, and the instrumented one that tools/fuzz runs.
set(ZELTO_FUZZERS
  ZeltoDemoStateFuzzer
  ZeltoHTTPReplyFuzzer
  ZeltoConnectedRecordFuzzer
  ZeltoRegisterEventFuzzer
  ZeltoFreeBackupFuzzer
  ZeltoStoredFileFuzzer
  ZeltoServicePictureFuzzer
  ZeltoServiceDocumentFuzzer
  ZeltoWindowsBackupFuzzer
  ZeltoAdminReplyFuzzer
  ZeltoServiceReplyFuzzer
  ZeltoJournalFuzzer
  ZeltoFreeLocalStoreFuzzer
  ZeltoFreeSideFilesFuzzer)

# libFuzzer's options beyond the common ones, per target.
# The Windows edition import reads inputs of up to 1 MiB, with no single
# allocation above 64 MB: one sized by a value of the file stops it.
set(ZeltoWindowsBackupFuzzer_OPTIONS -max_len=1048576 -malloc_limit_mb=64)
# An admitted document is read twice, by the helper (killed after 5 s) and
# then in the target; the comparisons Qt's PDF reader makes are the only
# signal it gives, since it is not instrumented (docs/fuzzing.md).
set(ZeltoServiceDocumentFuzzer_OPTIONS -timeout=30 -use_value_profile=1)
