// The gate's ring of directory changes in share.lock, seen from the name
// indexes: a change announced by another process reaches this process's
// index even when the directory's stamp shows none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/machine_gate.h"
#include "files/name_index.h"
#include "platform/files.h"
#include "support/machine_children.h"
#include "support/temp_machine.h"

namespace platform::posix {
namespace {

using zentris::test::TempMachine;

using zentris::test::Exists;
using zentris::test::InChild;

class NameIndexRing : public ::testing::Test {
 protected:
  NameIndexRing() { zentris::test::MakeDirectoryOf(u"C:\\dir", {u"Unseen.txt"}); }

  TempMachine machine_;
};

// A change can fall into the clock tick of the directory's last stamp (on a
// kernel with coarse file times): then only the gate's ring of changes tells
// the other processes. The fixture stands for such a change by making this
// process's index miss a file while the directory's stamp stays as it was.
TEST_F(NameIndexRing, ChangesAnnouncedElsewhereReachIndexesTheStampCannotTell) {
  const std::string hostDir = machine_.Host(u"C:\\dir");
  const std::string otherDir = machine_.Host(u"C:\\") + "/other";
  struct Case {
    const char* announced;
    std::function<void()> announce;  // in another process, under the gate
  };
  const std::vector<Case> cases = {
      {"a change of the directory", [&] { DirectoryChange change(hostDir); }},
      {"more changes of another directory than the ring holds",
       [&] {
         for (int i = 0; i < 200; ++i) DirectoryChange change(otherDir);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    ASSERT_TRUE(Exists(u"C:\\DIR\\UNSEEN.TXT"));
    {
      GateHold hold;
      DirectoryChange blind(hostDir);
      blind.Removed("Unseen.txt");  // in the index only: the host keeps the file
    }
    ASSERT_FALSE(Exists(u"C:\\DIR\\UNSEEN.TXT")) << "the stamp alone shows no change";
    EXPECT_EQ(InChild([&] {
                GateHold hold;
                c.announce();
                return 0;
              }),
              0);
    EXPECT_TRUE(Exists(u"C:\\DIR\\UNSEEN.TXT"));
  }
}

}  // namespace
}  // namespace platform::posix
