#include "game/GeltoPosList.h"

#include <cctype>
#include <cstdlib>

#include "framework/SceneProtocol.h"

void TGeltoPosList::Append(const GeltoScriptItem& Item) {
  if (LastIndex < kCapacity - 1) ++LastIndex;
  Items[static_cast<size_t>(LastIndex)] = Item;
}

void TGeltoPosList::Current(GeltoScriptItem& Item) const {
  // The walk never reads past its end; a cursor beyond the buffer reads nothing.
  if (Cursor < 0 || Cursor >= kCapacity) {
    Item = GeltoScriptItem{};
    return;
  }
  Item = Items[static_cast<size_t>(Cursor)];
}

bool TGeltoPosList::Advance() {
  ++Cursor;
  return Cursor <= LastIndex;
}

namespace {

// The walk as it was written down: L n, R n, U n, D n steps of n cells,
// w n waits, F d turns, K winks, A+ and A- the random winks on and off,
// C the crown's drop and P the pan.
constexpr const char* kWalk =
    "A+ w300 L1 w16 L1 w16 U1 w16 L1 w16 L1 w16 D1 w16 L1 w16 L1 w16 L2 w16 L1 w16 L2 w16 L1 w40 "
    "L1 w16 L2 w16 w40 L1 w16 L2 w16 L1 w16 L1 w16 w15 L4 w16 L1 w16 w15 U1 w16 L2 w16 L1 w16 D1 "
    "w16 L1 w16 L1 w16 L2 w16 L1 w16 L2 w16 L1 w16 w15 L2 w26 L2 w16 L3 w16 L1 w56 L2 w26 A- C L4 "
    "w15 F3 w3 K w3 K w60 F4 w30 K w35 F1 w10 L4 w6 L2 w6 U1 w6 L2 w6 L3 w6 D1 w6 L5 w6 L4 w6 L2 "
    "w2 L3 w2 P D1 w2 R3 w2 U1 w2 L2 w2 L2 w2 U1 w2 L2 w2 D1 w2 R3 w2 U2 w2 L1 w2 L2 w2 L1 w2 L4 "
    "w2 L2 w2 L2 w2 D2 w6 U2 w6 A+ w10";

}  // namespace

void BuildGeltoWalk(TGeltoPosList& List) {
  const char* p = kWalk;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char op = *p++;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
    GeltoScriptItem item;
    switch (op) {
      case 'L': item = {scStep, dirLeft, -n, 0, 0}; break;
      case 'R': item = {scStep, dirRight, n, 0, 0}; break;
      case 'U': item = {scStep, dirUp, 0, -n, 0}; break;
      case 'D': item = {scStep, dirDown, 0, n, 0}; break;
      case 'w': item = {scWait, 0, 0, 0, n}; break;
      case 'F': item = {scFace, static_cast<uint8_t>(n), 0, 0, 0}; break;
      case 'K': item = {scWink, 0, 0, 0, 0}; break;
      case 'C': item = {scDropCrown, 0, 0, 0, 0}; break;
      case 'P': item = {scPan, 0, 0, 0, 0}; break;
      case 'A':
        item = {*p == '+' ? scWinkOn : scWinkOff, 0, 0, 0, 0};
        ++p;
        break;
      default: continue;
    }
    List.Append(item);
  }
}
