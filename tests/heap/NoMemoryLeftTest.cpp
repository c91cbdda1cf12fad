// What the fatal line says when memory has run out so far that not even its
// words can be made: still that memory ran out, not "no reason given".
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "platform/Faults.h"
#include "tests/heap/CountingHeap.h"

TEST(FatalLineWithNoMemoryLeft, SaysOutOfMemoryWhateverWasThrown) {
  struct Case {
    const char* what;
    void (*fail)();
  } cases[] = {
      {"memory running out", [] { throw std::bad_alloc(); }},
      {"a failure whose words need memory",
       [] { throw std::runtime_error("the stage list gelto.spr cannot be read: it has more than 1048576 lines"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "nothing was thrown";
    try {
      c.fail();
    } catch (...) {
      heap::Refuse(true);
      text = platform::CurrentExceptionText("while the game started");
      heap::Refuse(false);
    }
    EXPECT_EQ(text, "out of memory");
  }
}
