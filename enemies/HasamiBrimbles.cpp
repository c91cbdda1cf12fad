// The pincer squad's controller.
#include "enemies/HasamiBrimbles.h"

#include <algorithm>
#include <memory>
#include <string>

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"

namespace {

constexpr int kPlayLeft = 2, kPlayTop = 2, kPlayRight = 14, kPlayBottom = 11;
// A rider this far below the lane's lower end (pixels) still closes it.
constexpr int kLaneDepth = 15;
constexpr int32_t kDarkLeaf = 40;
// A leaf darkened to 40 is back at 100 after 12 frames without a rider over it.
constexpr int32_t kFadeStep = 5;
// Two rows below the play area, so riders leave the field before they return to the pool.
constexpr int kBottomRow = 13;

}  // namespace

THasamiBrimbleOwner::THasamiBrimbleOwner() : TSquadOwner(otHasamiBrimble) {}

bool THasamiBrimbleOwner::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                            const std::string& /*ParamB*/) {
  // The pincer controller keeps the facing it has.
  return PlaceOwner(Col, Row, false);
}

void THasamiBrimbleOwner::StageStart() {
  Activate();
  Placed = 0;
  State = hoWaiting;
  SetVisible(0);
  ColumnRect = {2, 0, 14, 13};
  ColumnSpan = RectWidthIncl(ColumnRect);
  PairWidths[0] = 4;
  PairWidths[1] = 6;
  PairWidths[2] = 8;
  PairWidths[3] = 10;
  CloseInSpeed = 1.8;
  BackSpeed = 1.0;
  // Without a roster the rider slots stay null. HandleMessage refuses the trigger in that case
  // too, which keeps LaunchPair, where the slots are used unchecked, from being reached.
  if (!OwnerRoster) return;
  for (int n = 0; n < kRiders; ++n) {
    THasamiBrimble* r = OwnerRoster->AddPooledMember<THasamiBrimble>();
    Riders[n] = r;
    r->Owner = this;
    // The loop number travels as text and becomes the rider's Index.
    r->PlaceAtWithParams(HomeCell.X, HomeCell.Y, "", std::to_string(n));
  }
  for (THasamiBrimble* r : Riders) r->StageStart();
  LaunchTimer = 40;
  LaunchPeriod = 40;
}

bool THasamiBrimbleOwner::HandleMessage(int Code) {
  switch (Code) {
    case msgBossTrigger:
      // The trigger works once per stage start, since hoWaiting is left here and set again only by
      // StageStart.
      if (State == hoWaiting && OwnerRoster && OwnerRoster->GameOver == 0) {
        State = hoArming;
        return true;
      }
      return false;
    case msgLoadStageSounds: return true;
    default: return false;
  }
}

void THasamiBrimbleOwner::Tick() {
  if (!Active) return;
  switch (State) {
    case hoArming:
      State = hoCountdown;
      AppearCountdown = 60;
      FirstLaunch = -1;
      break;
    case hoCountdown:
      --AppearCountdown;
      // The count starts at 60, so the music starts on the 59th frame and launching is enabled on
      // the 60th.
      if (AppearCountdown == 1)
        if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->PlayBossBgm();
      if (AppearCountdown < 1) {
        SetVisible(1);
        State = hoLaunching;
      }
      break;
    case hoLaunching:
      if (LaunchTimer > 0) {
        --LaunchTimer;
      } else {
        const int r = Random(100);
        // After the cooldown each frame has a 10 in 100 chance, except that the first launch needs
        // no luck. A failed LaunchPair leaves the timer at 0 and is tried again under the same
        // rule.
        if ((r < 10 || FirstLaunch == -1) && LaunchPair()) {
          LaunchTimer = LaunchPeriod;
          if (FirstLaunch == -1) FirstLaunch = 5;
        }
      }
      FadeTrail();
      break;
    default: break;
  }
}

bool THasamiBrimbleOwner::LaunchPair() {
  const int w = PairWidths[Random(4)];
  int l = ColumnRect.Left + Random(ColumnSpan - w);
  // The extra 0 or 1 lets the pair reach the right edge. With a width of 4, the left column falls
  // in 2 to 11 and the right one in 5 to 14.
  l += Random(2);
  const int rc = l + w - 1;
  int idle = 0, alive = 0;
  for (const THasamiBrimble* r : Riders) {
    // Counting stops at 2 because a pair needs no more. Riders that are out on the field or
    // falling still count as alive, which holds back the solo ride.
    if (idle < 2 && r->State == hrIdle) ++idle;
    if (r->State != hrGone) ++alive;
  }
  TPoint top;
  if (idle == 2) {
    THasamiBrimble* a = nullptr;
    THasamiBrimble* b = nullptr;
    for (THasamiBrimble* r : Riders) {
      if (r->State != hrIdle || !IsFreeOfPair(r->Index)) continue;
      if (!a) a = r;
      else if (!b) b = r;
    }
    CellToAnchor({l, 0}, top);
    // Two idle riders may still fail here, when one belongs to a pair that has not fully ended or
    // another rider is too near the top.
    if (!a || !b || !LaneIsClear(a, b, top.Y, top.Y)) return false;
    // The meeting columns always end up side by side. A pair on columns 4 to 9 has width 6 and f =
    // 2, so the riders meet at columns 6 and 7.
    const int f = (w - 2) / 2;
    a->StartRide({l, 0}, {l, kBottomRow}, l + f, dirRight, CloseInSpeed, BackSpeed, 1, 0, b);
    b->StartRide({rc, 0}, {rc, kBottomRow}, rc - f, dirLeft, CloseInSpeed, BackSpeed, 0, 0, a);
    return true;
  }
  if (idle == 1 && alive == 1) {
    // The last rider rides alone; the cooldown starts even when its lane is taken.
    const int col = Random(ColumnSpan) + ColumnRect.Left;
    CellToAnchor({col, 0}, top);
    for (THasamiBrimble* r : Riders) {
      if (r->State != hrIdle || !LaneIsClear(r, nullptr, top.Y, top.Y)) continue;
      // Meeting column and inward direction are placeholders here, since Solo makes CloseIn
      // refuse.
      r->StartRide({col, 0}, {col, kBottomRow}, 0, dirNone, CloseInSpeed, BackSpeed, 1, 1, nullptr);
      break;
    }
    return true;
  }
  return false;
}

bool THasamiBrimbleOwner::LaneIsClear(const THasamiBrimble* Rider, const THasamiBrimble* Partner,
                                      double TopY, double BottomY) const {
  for (const THasamiBrimble* r : Riders) {
    if (!r) continue;
    if (Rider && r->Index == Rider->Index) continue;
    if (Partner && r->Index == Partner->Index) continue;
    // Pooled riders are hidden and do not count, but a defeated one blocks the lane for as long as
    // it is visible.
    if (r->Visible != 1) continue;
    const int y = RoundInt(r->Y);
    if (y >= TopY && y <= BottomY + kLaneDepth) return false;
  }
  return true;
}

// An idle follower is not free while its leader is still in hrAtBottom. Taking it then would give
// it a new partner before the old pair is finished. Idle and gone riders are skipped, as their
// Partner may be left over from an earlier ride.
bool THasamiBrimbleOwner::IsFreeOfPair(int32_t K) const {
  for (const THasamiBrimble* r : Riders) {
    if (!r || r->State == hrIdle || r->State == hrGone) continue;
    if (r->Partner && r->Partner->Index == K) return false;
  }
  return true;
}

void THasamiBrimbleOwner::DarkenCell(const TPoint& C) {
  TBgMap* lotus = Board ? Board->LotusLayer : nullptr;
  if (!lotus) return;
  // Sets the opacity outright, so a rider staying over the leaf holds it dark and the fade starts
  // again from 40.
  if (TBgCell* cell = lotus->CellAt(C.X, C.Y)) cell->SetAlpha(kDarkLeaf);
}

void THasamiBrimbleOwner::FadeTrail() {
  TBgMap* lotus = Board ? Board->LotusLayer : nullptr;
  if (!lotus) return;
  for (int row = kPlayTop; row <= kPlayBottom; ++row)
    for (int col = kPlayLeft; col <= kPlayRight; ++col) {
      const TSpriteFrame* f = TGeltoBoard::FirstFrame(lotus, {col, row});
      if (!f || f->KindName != "HS1") continue;
      // The cap keeps untouched leaves at 100, so no list of darkened cells is needed.
      if (TBgCell* cell = lotus->CellAt(col, row)) cell->SetAlpha(std::min(cell->Alpha + kFadeStep, 100));
    }
}
