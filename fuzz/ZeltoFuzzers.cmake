# The fuzz targets beside the document's, each run among the tests for a few
# seconds over its seeds in seeds/<name>/ (and new inputs kept in the build
# folder), with the dictionary <name without "Fuzzer">.dict when there is one.
set(ZELTO_FUZZERS
  ZeltoHTTPReplyFuzzer
  ZeltoConnectedRecordFuzzer
  ZeltoRegisterEventFuzzer
  ZeltoFreeBackupFuzzer
  ZeltoStoredFileFuzzer
  ZeltoServicePictureFuzzer
  ZeltoServiceDocumentFuzzer)
set(ZELTO_FUZZ_SECONDS 10)
