// Every file, firmware, backup, batch and report function answers -1 (the loaders
// null), and sends nothing, for a null handle, a value that was never a
// handle and a closed handle; a null path of a file sender is 4 first.
#include "api_fixture.h"
#include "handle_calls.h"

namespace ovx::test {
namespace {

std::vector<HandleCall> everyCall() {
  static char version[64];
  static int n;
  const char* path = "/nonexistent/ovx-file";
  return {
      {"X_UpdateFirmware", [=](void* h) { return X_UpdateFirmware(h, path); }},
      {"LoadFirmware",
       [=](void* h) { return LoadFirmware(h, path, version, &n) == nullptr ? -1 : 0; }},
      {"X_UpdateFile", [=](void* h) { return X_UpdateFile(h, path); }},
      {"X_SendFile", [=](void* h) { return X_SendFile(h, path); }},
      {"X_SendFileByType", [=](void* h) { return X_SendFileByType(h, path, 5); }},
      {"X_SendLogoFile", [=](void* h) { return X_SendLogoFile(h, path); }},
      {"X_SendFile_mtd", [=](void* h) { return X_SendFile_mtd(h, path); }},
      {"X_UpdateLanguageByID", [](void* h) { return X_UpdateLanguageByID(h, 1, "x"); }},
      {"X_ReadFile", [](void* h) { return X_ReadFile(h, "a", "/tmp/"); }},
      {"X_GetData", [=](void* h) { return X_GetData(h, 5, path); }},
      {"X_BackupData", [](void* h) { return X_BackupData(h, 1); }},
      {"X_RestoreData", [](void* h) { return X_RestoreData(h, 0); }},
      {"X_BeginBatchUpdate", [](void* h) { return X_BeginBatchUpdate(h, 1); }},
      {"X_CancelBatchUpdate", [](void* h) { return X_CancelBatchUpdate(h); }},
      {"X_BatchUpdate", [](void* h) { return X_BatchUpdate(h); }},
      {"X_SSR_ReadAttRule", [](void* h) { return X_SSR_ReadAttRule(h); }},
      {"X_SSR_ReadDPT", [](void* h) { return X_SSR_ReadDPT(h); }},
      {"X_SSR_ReadTurn", [](void* h) { return X_SSR_ReadTurn(h); }},
      {"X_SSR_SaveDate", [=](void* h) { return X_SSR_SaveDate(h, path, 1); }},
      {"X_SSR_OutPutHtml",
       [=](void* h) {
         return X_SSR_OutPutHtml(h, "", path, path, path, path, 2024, 1, 1, 0, 0, 0, 2024, 1, 2,
                                 0, 0, 0, path, "/nonexistent/", path, 1, "t");
       }},
  };
}

TEST_F(ApiSimTest, FileFunctionsRefuseNullUnknownAndClosedHandles) {
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(everyCall(), closed, sim);
  for (auto* send : {X_SendFile, X_SendLogoFile, X_SendFile_mtd})
    EXPECT_EQ(send(nullptr, nullptr), 4);
  EXPECT_EQ(X_SendFileByType(nullptr, nullptr, 1), 4);
}

}  // namespace
}  // namespace ovx::test
