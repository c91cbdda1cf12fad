/*
 * Breaks a target sprite up from the top while rubble flies off it. StartBreak prepares the mask
 * sprite, timers and pieces, but Tick does nothing until ActivateBreak sets the breaking state.
 * MaskStep draws the descending mask into the target's frame mask, and DebrisBurst reads that same
 * mask to find where pieces start. Done is set once the mask has passed EndY.
 */
#include <algorithm>

#include "enemies/Golems.h"
#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/Hamons.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr TColor kErased = 0xFFFFFF;
constexpr int kEdgeTries = 6;

// The debris: six kinds of rubble and two of smoke, by Random(8).
constexpr const char* kPieceFrames[8] = {"st_stuff1", "st_stuff2", "st_stuff3", "st_stuff4",
                                         "st_stuff5", "st_stuff6", "smoke1",    "smoke2"};

}  // namespace

TSpriteBreaker::TSpriteBreaker() {
  Priority = 15;
  HitGroup = hgDebris;
  TypeCode = 33;
}

TSpriteBreaker::~TSpriteBreaker() {
  if (Board) Board->RemoveMover(ID);
  // The scene owns the pieces, so they are ended through their handles and not deleted here; a
  // handle may already be empty.
  for (auto& p : Pieces)
    if (TFallMover* m = p.Get()) m->Kill();
  PieceChips.reset();
  Target = nullptr;
}

void TSpriteBreaker::Added() {
  TMover::Added();
  DepthBias = 1;
  SetVisible(0);
  CreatePieces();
  BreakState = bsIdle;
  Deactivate();
}

void TSpriteBreaker::Kill() {
  Target = nullptr;
  Deactivate();
  TMover::Kill();
}

void TSpriteBreaker::CreatePieces() {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  if (!scene || !scene->GetBoard()) return;
  for (auto& p : Pieces) {
    auto made = std::make_unique<TFallMover>();
    // The plain pointer is taken before the move, which leaves made empty.
    TFallMover* raw = made.get();
    scene->AddActor(std::move(made));
    p = TDangoHandle<TFallMover>(raw);
  }
}

TFallMover* TSpriteBreaker::Piece(int I) const {
  return I >= 0 && I < kPieceCount ? Pieces[I].Get() : nullptr;
}

void TSpriteBreaker::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (Sprite) Sprite->SetPriority(0);
}

void TSpriteBreaker::StartBreak(const std::string& MaskFile, const std::string& MaskName, TSprite* NewTarget,
                                int32_t NewEndY) {
  Done = 0;
  Target = NewTarget;
  Chips = Osara ? Osara->GetChips(MaskFile) : nullptr;
  PieceChips = Osara ? Osara->GetChips("boss1.spr") : nullptr;
  if (Sprite) {
    Sprite->SetChip(Chips ? Chips->ChipByName(MaskName) : nullptr);
    Sprite->TintColor = kErased;
    Sprite->TintRate = 100;
    // The mask starts one frame height above zero and moves 2 pixels every 20 ticks. With height
    // 40 and EndY 60 it goes from -40 to 62 in 51 steps, or 1020 ticks.
    Sprite->SetY(-Sprite->FrameHeight());
    Sprite->SetX(0);
    Sprite->SetVisible(1);
    Sprite->SetAlpha(100);
  }
  MaskPeriod = 20;
  MaskTimer = 20;
  MaskStepY = 2;
  BurstCount = 6;
  BurstPeriod = 3;
  BurstTimer = 3;
  // One pixel below the target's bottom edge: top 40 and height 32 give 73.
  FloorY = Target ? Target->TopLeft().Y + Target->FrameHeight() + 1 : 0;
  EndY = NewEndY;
  AssignPieceFrames();
}

void TSpriteBreaker::AssignPieceFrames() {
  for (int i = 0; i < kPieceCount; ++i) {
    TFallMover* p = Piece(i);
    // Drawn before the null check, so a missing piece still uses up its random number.
    const int r = Random(8);
    if (!p) continue;
    p->SetFrame(PieceChips, kPieceFrames[std::clamp(r, 0, 7)]);
    if (Target) {
      p->SetX(Target->X);
      p->SetY(Target->Y + 2);
    }
  }
}

void TSpriteBreaker::ActivateBreak() {
  Done = 0;
  BreakState = bsBreaking;
  Activate();
}

void TSpriteBreaker::Tick() {
  if (!Active || BreakState != bsBreaking) return;
  MaskStep();
  DebrisBurst();
}

void TSpriteBreaker::MaskStep() {
  --MaskTimer;
  if (MaskTimer >= 1) return;
  MaskTimer = MaskPeriod;
  if (Sprite) Sprite->SetY(Sprite->Y + MaskStepY);
  if (Target && Sprite) {
    // The random shift keeps a wider mask over the whole target: widths 100 and 60 give a spread
    // of 41, so shifts from 0 to -40.
    const int32_t spread = Sprite->FrameWidth() - Target->FrameWidth() + 1;
    if (TBitmap* mask = Target->FrameMask()) Sprite->DrawToBitmap(-Random(spread), 0, *mask);
  }
  // Without a mask sprite the break ends at the first step. DebrisBurst still runs in the tick
  // that ends it.
  if (!Sprite || Sprite->Y > EndY) {
    BreakState = bsDone;
    Done = 1;
  }
}

void TSpriteBreaker::DebrisBurst() {
  --BurstTimer;
  if (BurstTimer >= 1) return;
  BurstTimer = BurstPeriod;
  if (!Target) return;
  for (int i = 0; i < BurstCount; ++i) {
    TPoint p;
    if (!FindEdgePixel(p)) continue;
    const TPoint corner = Target->TopLeft();
    SpawnDebris({corner.X + p.X, corner.Y + p.Y});
  }
}

// Scans a random column from the top, so the pixel found is the upper edge of what is left there.
// A fully erased column costs one try; after six the burst goes without that piece.
bool TSpriteBreaker::FindEdgePixel(TPoint& P) const {
  if (!Target) return false;
  const TBitmap* mask = Target->FrameMask();
  if (!mask) return false;
  for (int t = 0; t < kEdgeTries; ++t) {
    const int x = Random(mask->Width());
    for (int y = 0; y < mask->Height(); ++y) {
      if (GetPixelSafe(x, y, *mask) != kErased) {
        P = {x, y};
        return true;
      }
    }
  }
  return false;
}

void TSpriteBreaker::SpawnDebris(const TPoint& P) {
  // Debris falls at most 20 pixels and never below FloorY: with FloorY 73, a start at 40 lands at
  // 60 and one at 65 at 73.
  const int32_t floor = std::min(P.Y + 20, FloorY);
  for (int i = 0; i < kPieceCount; ++i) {
    TFallMover* p = Piece(i);
    if (!p || p->State != TFallMover::fsIdle) continue;
    if (Target) {
      p->SetX(Target->X);
      p->SetY(Target->Y + 1);
    }
    p->Launch(P.X, P.Y, floor, -1, 0.0, 0.0, 0.5);
    return;
  }
  // No idle piece: this debris is skipped.
}
