// The catalogue tool run again on the same sky data writes the same bytes as
// the catalogue the build staged.
#include <gtest/gtest.h>

#include <string>

#include "core/settings_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvx_test {
namespace {

TEST(Installed_Catalogue_Build, RebuildingGivesTheSameBytes) {
    Temp_Folder folder("kvx_catalogue");
    const std::string staged = std::string(KVX_STAGE_DIR) + "/db/KvxObjects-v1.5.db";
    const std::string staged_bytes = Read_Bytes(staged);
    ASSERT_GT(staged_bytes.size(), 1000000u);
    for (const std::string name : {"first.db", "second.db"}) {
        const std::string made = folder.Path() + "/" + name;
        const Process_Result result =
            Run_Process({KVX_MAKE_CATALOGUE, KVX_KSTARS_DATA, KVX_STELLARIUM_DATA, made});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        EXPECT_TRUE(Read_Bytes(made) == staged_bytes) << name << " differs from " << staged;
    }
}

}  // namespace
}  // namespace kvx_test
