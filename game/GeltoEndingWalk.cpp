// The player in the ending: it walks a fixed script instead of reading the
// input, wears a crown that follows its hops, and on the way loses the crown,
// which falls into the water with a splash and a ripple and sinks out of sight.
#include <algorithm>

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/Gelto.h"
#include "game/GeltoOsara.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// Counts UpdateCrown calls after the drop command: the crown rides along for eight more and comes
// loose on the ninth.
constexpr int32_t kCrownDropDelay = 8;

// The crown's chip for a facing.
const char* CrownChipOf(uint8_t Dir) {
  switch (Dir) {
    case dirLeft: return "crown_l";
    case dirUp: return "crown_u";
    case dirRight: return "crown_r";
    default: return "crown_d";
  }
}

}  // namespace

void TGelto::EnterEndingMode() {
  // A second call must not rebuild the sprites and restart the walk.
  if (EndingMode == 1) return;
  EndingMode = 1;
  EndingChips = Osara ? Osara->GetChips("ending.spr") : nullptr;
  CrownShown = 1;
  CrownDropMode = 0;
  CrownState = 0;
  auto makeCrown = [this](const char* Chip, uint8_t Shown, int32_t Alpha, int32_t Priority) {
    auto s = std::make_unique<TSprite>(Osara ? Osara->Provider : nullptr);
    s->SetChip(EndingChips ? EndingChips->ChipByName(Chip) : nullptr);
    // The screen gets a bare pointer while the player keeps ownership, which is why
    // LeaveEndingMode detaches before it frees.
    if (Osara && Osara->Screen) Osara->Screen->AddItem(s.get());
    s->SetVisible(Shown);
    s->SetX(RoundInt(X));
    s->SetY(RoundInt(Y));
    s->LoopMode = lmLoop;
    s->SetAlpha(Alpha);
    s->SetPriority(Priority);
    return s;
  };
  CrownSprite = makeCrown("crown_d", 1, 100, 0);
  CrownShadow = makeCrown("crown_shadow", 0, 60, 500);
  Script = std::make_unique<TGeltoPosList>();
  StepDone = 1;
  ScriptWait = 0;
  PanDone = 0;
  BuildWalkScript();
  StartScript();
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("crowndrop", platform::JoinPath(Osara->SoundDir, "crowndrop.wav"), 1, 0, "STAGE");
  // Moves the crown from the player's own position, where makeCrown put it, up to the head.
  UpdateCrown(0, 0);
}

void TGelto::BuildWalkScript() {
  if (!Script) Script = std::make_unique<TGeltoPosList>();
  BuildGeltoWalk(*Script);
  CrownDropDelay = kCrownDropDelay;  // set with the walk's drop command
  StepDone = 1;
  ScriptWait = 0;
}

void TGelto::StartScript() {
  // A walk asked for again after it has run out starts from its beginning.
  if (!Script || Script->Cursor > Script->LastIndex) {
    Script = std::make_unique<TGeltoPosList>();
    BuildWalkScript();
  }
  InputLocked = 1;
  // ScriptRunning lasts until the final command has finished, ScriptMore only until the final
  // command has been fetched.
  ScriptRunning = 1;
  ScriptMore = 1;
}

void TGelto::LeaveEndingMode() {
  InputLocked = ScriptRunning = ScriptMore = StepDone = EndingMode = CrownShown = CrownState = 0;
  if (CrownSprite) CrownSprite->Detach();
  if (CrownShadow) CrownShadow->Detach();
  CrownSprite.reset();
  CrownShadow.reset();
  EndingChips = nullptr;
  Script.reset();
  PanDone = 0;
}

// Starts one command once the previous one is done. StepDone is the handshake: it is cleared here
// and set again by CheckScriptStep for steps, waits and turns, by WinkDone for winks, and right
// here for commands that take no time.
void TGelto::RunScript() {
  if (StepDone != 1 || !Script) return;
  StepDone = 0;
  Script->Current(CurrentItem);
  const GeltoScriptItem& it = CurrentItem;
  switch (it.Command) {
    case scStep: StepBy(it.DX, it.DY, it.Dir); break;
    case scWait: ScriptWait = it.N; break;
    case scFace: Face(it.Dir); break;
    case scWink:
      Winking = 1;
      WinkFrame = 0;
      break;
    case scDropCrown:
      CrownDropMode = 1;
      CrownState = 1;
      StepDone = 1;
      break;
    case scWinkOn:
      WinkAllowed = 1;
      StepDone = 1;
      break;
    case scWinkOff:
      WinkAllowed = 0;
      StepDone = 1;
      break;
    case scPan:
      Broadcast(msgEndingPan);
      StepDone = 1;
      break;
    default: StepDone = 1; break;
  }
  if (!Script->Advance()) {
    ScriptMore = 0;
    // A last command that takes no time gets no later completion call, so the script has to end
    // here. The range test relies on these commands being neighbours in the enumeration.
    if (it.Command >= scDropCrown && it.Command <= scPan) ScriptRunning = 0;
  }
}

void TGelto::CheckScriptStep() {
  // Asked before the early return, so the end of the pan is still noticed after the script has
  // stopped.
  if (EndingMode == 1 && PanDone == 0 && Broadcast(msgIsPanDone)) PanDone = 1;
  if (ScriptRunning != 1 || StepDone != 0) return;
  switch (CurrentItem.Command) {
    case scWait:
      // With N at 3 two calls return and the third finishes the wait; 0 and 1 both finish on the
      // first.
      if (--ScriptWait > 0) return;
      [[fallthrough]];
    case scStep:
    // A step or turn counts as finished on the first check after it began; the hop itself is not
    // examined, so the timing is the caller's.
    case scFace:
      StepDone = 1;
      if (ScriptMore == 0) ScriptRunning = 0;
      return;
    default: return;
  }
}

void TGelto::WinkDone() {
  // A wink that ends during another command must not complete that command.
  if (ScriptRunning != 1 || StepDone != 0 || CurrentItem.Command != scWink) return;
  StepDone = 1;
  if (ScriptMore == 0) ScriptRunning = 0;
}

void TGelto::UpdateCrown(int DX, int DY) {
  if (CrownShown != 1) return;
  if (CrownDropMode == 1) {
    CrownStep(DX, DY);
  } else {
    CrownOnHead(DX, DY);
  }
}

void TGelto::CrownOnHead(int DX, int DY) {
  if (!CrownSprite) return;
  // DX and DY carry the hop's offset: at (100, 80) facing left with DY -3 the crown sits at (99,
  // 65).
  double cx = X + DX, cy = Y + DY;
  switch (Direction) {
    case dirLeft: cx -= 1; cy -= 12; break;
    case dirUp: cy -= 12; break;
    case dirRight: cx += 1; cy -= 11; break;
    default: cy -= 13; break;
  }
  CrownSprite->SetX(RoundInt(cx));
  CrownSprite->SetY(RoundInt(cy));
  TSpriteChip* chip = EndingChips ? EndingChips->ChipByName(CrownChipOf(Direction)) : nullptr;
  if (chip && CrownSprite->Chip != chip) CrownSprite->SetChip(chip);
  if (CrownShadow) CrownShadow->SetVisible(0);
}

void TGelto::PlaceCrown() {
  if (CrownSprite) {
    CrownSprite->SetX(RoundInt(CrownX));
    // CrownZ is negative above the water. With CrownY 80 and CrownZ -13 the crown is drawn at 67
    // while its shadow stays at 80.
    CrownSprite->SetY(RoundInt(CrownY + CrownZ));
  }
  if (CrownShadow) {
    CrownShadow->SetX(RoundInt(CrownX));
    CrownShadow->SetY(RoundInt(CrownY));
  }
}

void TGelto::CrownStep(int DX, int DY) {
  auto setChip = [this](const char* Name) {
    if (CrownSprite) CrownSprite->SetChip(EndingChips ? EndingChips->ChipByName(Name) : nullptr);
  };
  switch (CrownState) {
    case 1:
      if (CrownDropDelay > 0) {
        --CrownDropDelay;
        CrownOnHead(DX, DY);
        return;
      }
      CrownX = RoundInt(X);
      CrownY = RoundInt(Y);
      // The height is taken from where the crown was last drawn, so the fall starts without a
      // jump.
      CrownZ = (CrownSprite ? CrownSprite->Y : RoundInt(Y)) - RoundInt(Y);
      CrownVX = -0.2;
      CrownVZ = -0.7;
      if (CrownShadow) CrownShadow->SetVisible(1);
      setChip("crown_drop");
      PlaceCrown();
      CrownState = 2;
      return;
    case 2:
      CrownX += CrownVX;
      CrownZ += CrownVZ;
      // Speed changes after the move. From -13 the crown rises to -14.2 on the third call and
      // passes 0 on the thirteenth.
      CrownVZ += 0.3;
      PlaceCrown();
      if (CrownZ < 0) return;
      // Brings an overshoot back to the surface, so sinking is measured from 0; the splash and the
      // first sinking step follow in this same call.
      CrownZ = 0;
      PlaceCrown();
      CrownState = 3;
      [[fallthrough]];
    case 3:
      if (Osara) {
        Osara->RequestEffect(fxCrownSplash, {0, 0}, CrownX, CrownY);
        Osara->RequestEffect(fxRippleAt, {0, 0}, CrownX, CrownY);
      }
      CrownVZ = 0.2;
      setChip("crown_water");
      if (CrownShadow) CrownShadow->SetVisible(0);
      if (CrownSprite) CrownSprite->SetAlpha(70);
      CrownState = 4;
      PlaySound("crowndrop");
      [[fallthrough]];
    case 4:
      // Alpha falls from 70 by 1 a call while the crown sinks 0.2, so it has faded out at a depth
      // of about 14, well before it is hidden at 25.
      if (CrownSprite) CrownSprite->SetAlpha(std::max(CrownSprite->Alpha - 1, 0));
      CrownZ += CrownVZ;
      PlaceCrown();
      if (CrownZ < 25) return;
      CrownZ = 25;
      if (CrownSprite) CrownSprite->SetVisible(0);
      // From here UpdateCrown returns at once, until EnterEndingMode shows a crown again.
      CrownShown = 0;
      CrownState = 5;
      return;
    default: return;
  }
}
