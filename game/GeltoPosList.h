#pragma once
// The player's walk in the ending: a fixed list of script commands (steps,
// waits, turns, winks, the crown's drop and the camera pan) that the player
// carries out one after another instead of reading the input.
#include <array>
#include <cstdint>

// The commands of the walk.
enum : uint8_t {
  scStep = 0,       // StepBy(DX, DY, Dir); done when the player stands again
  scWait = 1,       // N standing frames
  scFace = 2,       // face Dir; done at the next standing frame
  scWink = 3,       // a wink; done when it ends
  scDropCrown = 4,  // the crown starts to drop; done at once
  scWinkOn = 5,     // random winks while standing; done at once
  scWinkOff = 6,    // no random winks; done at once
  scPan = 7,        // the camera pan is asked for; done at once
};

struct GeltoScriptItem {
  uint8_t Command = scStep;
  uint8_t Dir = 0;  // 1 left, 2 up, 3 right, 4 down
  int32_t DX = 0;   // cells
  int32_t DY = 0;
  int32_t N = 0;    // frames
};

// A fixed buffer of 201 commands. Once it is full every further command
// overwrites the last slot.
class TGeltoPosList {
 public:
  static constexpr int kCapacity = 201;

  std::array<GeltoScriptItem, kCapacity> Items{};
  int32_t LastIndex = -1;  // -1 = empty
  int32_t Cursor = 0;

  void Append(const GeltoScriptItem& Item);
  // The item at the cursor; an empty item once the cursor has run past the buffer.
  void Current(GeltoScriptItem& Item) const;
  // Cursor + 1; true while the cursor is still on an appended item.
  bool Advance();
  int Count() const { return LastIndex + 1; }
};

// The ending walk, 151 commands, in the list's order.
void BuildGeltoWalk(TGeltoPosList& List);
