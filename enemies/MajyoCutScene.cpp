// The intro cut-scene of the witch of "NiseMajyoDemo": the defeated fake
// witch lies on the ground under a floating fairy; the player, whose input is
// locked, looks around; the real witch fades in above the fairy and sinks
// toward it; a flash turns the fairy to stone; the witch summons the stage's
// demo crow and fades away, the crow carries the stone off while the player
// walks a few steps, and the game goes on to the next stage.
#include "enemies/Karasues.h"
#include "enemies/Majyos.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/Gelto.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/StageActors.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// The high byte of a TColor is blue and the low byte red, so 0xFF0000 is blue and 0xFFFF00 is
// cyan.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kCyan = 0xFFFF00;
// The fairy floats over this cell, the fake witch's body lies on the other.
constexpr TPoint kFairyCell{8, 7};
constexpr TPoint kBodyCell{8, 9};
constexpr int32_t kFlickerFrames = 30;

int32_t AtLeast0(int32_t V) { return V < 0 ? 0 : V; }

// A missing sprite or chip counts as finished, so StoneStep moves on instead of waiting for an
// animation that cannot end.
bool AnimationOver(const TSprite* S) { return !S || !S->Chip || S->AnimEnded; }

}  // namespace

// The caller owns the sprite while the screen is handed a bare pointer, so it has to be detached
// before it is freed, as ReleaseCutScene does. Osara must not be null here; a null Set gives a
// sprite without a chip.
std::unique_ptr<TSprite> TMajyo::NewCutSprite(const std::shared_ptr<TSpriteChips>& Set, const char* Chip,
                                              int32_t Priority, int32_t Alpha, uint8_t Shown) {
  auto s = std::make_unique<TSprite>(Osara->Provider);
  s->SetChip(Set ? Set->ChipByName(Chip) : nullptr);
  s->SetVisible(Shown);
  s->SetPriority(Priority);
  s->SetAlpha(Alpha);
  s->LoopMode = lmLoop;
  if (Osara->Screen) Osara->Screen->AddItem(s.get());
  return s;
}

void TMajyo::BuildCutScene() {
  if (!Osara) return;
  CutChips = Osara->GetChips("fairly.spr");
  TPoint a;
  CellToAnchor(kFairyCell, a);
  FairySprite = NewCutSprite(CutChips, "last3", 1, 100, 1);
  TSprite* fairy = FairySprite.get();
  fairy->TintColor = kWhite;
  fairy->TintRate = 0;
  fairy->SetEffectSize({20, 20});
  fairy->SetEffectMode(1);
  // FairyBob sets the position again from the same offsets, +2 and -5, so both places have to
  // change together.
  fairy->SetX(a.X + 2);
  fairy->SetY(a.Y - 5);
  FairyShadow = NewCutSprite(CutChips, "fshadow1", 6, 60, 1);
  // The shadow is placed once from the fairy's position and does not follow the bob.
  FairyShadow->SetX(fairy->X - 4);
  FairyShadow->SetY(fairy->Y + 5);
  DeadFakeSprite = NewCutSprite(Chips, "nsmajyo_dead", 5, 100, 1);
  CellToAnchor(kBodyCell, a);
  DeadFakeSprite->SetX(a.X);
  DeadFakeSprite->SetY(a.Y);
  FlashSprite = NewCutSprite(Chips, "stn_flash", 5, 100, 0);
  FlashSprite->TintColor = kBlue;
  FlashSprite->TintRate = 0;
  FlashSprite->SetEffectSize({60, 80});
  FlashSprite->SetEffectMode(1);
  FairyYOffset = 0;
  FairyBobTimer = 0;
  // Clearing the ID makes FindDemoCrow search the board instead of looking up a crow from an
  // earlier stage.
  DemoCrowID = -1;
  TKarasu* crow = FindDemoCrow();
  DemoCrow = TDangoHandle<TKarasu>(crow);
  DemoCrowID = crow ? crow->ID : -1;
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  TMover* player = scene ? scene->GetPlayer() : nullptr;
  CutPlayer = TDangoHandle<TMover>(player);
  // The player stays locked until the stage ends.
  if (auto* p = dynamic_cast<TStagePlayer*>(player)) p->SetInputLocked(1);
  CutSceneBuilt = 1;
}

void TMajyo::ReleaseCutScene() {
  // Both StageEnd and the destructor may call this; the flag turns a second call into a no-op.
  if (CutSceneBuilt != 1) return;
  for (std::unique_ptr<TSprite>* s : {&FairySprite, &FairyShadow, &DeadFakeSprite, &FlashSprite}) {
    if (!*s) continue;
    (*s)->SetVisible(0);
    (*s)->Detach();
    s->reset();
  }
  DemoCrow = {};
  CutPlayer = {};
  CutChips.reset();
  CutSceneBuilt = 0;
}

// A known ID is looked up in the scene. Otherwise the movers are asked in board order, and the
// first to answer msgIsDemoCrow ends the search, even if the cast then gives null.
TKarasu* TMajyo::FindDemoCrow() {
  if (DemoCrowID != -1) return Osara ? dynamic_cast<TKarasu*>(Osara->FindDango(DemoCrowID)) : nullptr;
  if (!Board) return nullptr;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    if (m->HandleMessage(msgIsDemoCrow)) return dynamic_cast<TKarasu*>(m);
  }
  return nullptr;
}

// Null when there is no player or it is not a TGelto; the callers then skip its moves while their
// timers run on.
TGelto* TMajyo::ScriptedPlayer() const { return dynamic_cast<TGelto*>(CutPlayer.Get()); }

void TMajyo::FairyBob() {
  if (!FairySprite) return;
  FairySprite->Animate();
  ++FairyBobTimer;
  // The cycle lasts 120 frames: timer values 1 to 60 keep the fairy at its base height, 61 to 120
  // draw it one pixel higher.
  FairyYOffset = FairyBobTimer <= 60 ? 0 : -1;
  if (FairyBobTimer >= 120) FairyBobTimer = 0;
  TPoint a;
  CellToAnchor(kFairyCell, a);
  FairySprite->SetX(a.X + 2);
  FairySprite->SetY(a.Y - 5 + FairyYOffset);
}

void TMajyo::CutIntroStep() {
  FairyBob();
  // RunState sets 380 and calls this in the same frame, so the first value seen is 379. The turn
  // at 340 comes on the 40th call, and the intro ends on the 380th.
  --CutTimer;
  if (TGelto* player = ScriptedPlayer()) {
    switch (CutTimer) {
      case 340: player->Face(dirRight); break;
      case 200: player->Face(dirUp); break;
      case 160: player->Face(dirRight); break;
      case 80: player->Face(dirDown); break;
      default: break;
    }
  }
  if (CutTimer >= 1) return;
  if (FairySprite) {
    // She starts 35 pixels above the fairy; the 108 frames of FadeInStep at 0.2 pixels each bring
    // her 21.6 pixels down.
    X = FairySprite->X;
    Y = FairySprite->Y - 35;
  }
  ShadowX = X;
  ShadowY = Y;
  State = mjEnterStart;
}

// Entered from SettleStep within the same frame. It ends the tinting at once but leaves EffectMode
// at 1, so UpdateSprites keeps using the fade's offsets. The flash and script counters are zeroed
// before the first StoneStep and PlayerScript that use them.
void TMajyo::CutFlashStep() {
  if (Sprite) {
    Sprite->SetAlpha(100);
    Sprite->TintRate = 0;
    Sprite->TintColor = kWhite;
  }
  if (ShadowSprite) ShadowSprite->SetAlpha(60);
  UpdateSprites();
  if (FlashSprite) {
    FlashSprite->SetX(RoundInt(X) - 5);
    FlashSprite->SetY(RoundInt(Y) + 1);
    FlashSprite->SetVisible(1);
  }
  FlashTimer = 0;
  State = mjCutStone;
  StoneStep();
  ScriptTimer = 0;
  ScriptPhase = 0;
  PlaySound("stoneflash");
  PlayerScript();
}

void TMajyo::StoneStep() {
  if (FlashSprite) FlashSprite->Animate();
  const bool flickering = FlashTimer < kFlickerFrames;
  TColor flashTint;
  int32_t flashRate, fairyRate;
  // The second draw splits the remaining 80 percent, so white comes up in 20 percent of the frames
  // and cyan and blue in 40 percent each.
  if (Random(100) < 20) {
    flashTint = kWhite;
    flashRate = 0;
    fairyRate = 0;
  } else if (Random(100) < 50) {
    flashTint = kCyan;
    flashRate = Random(100) + 1;
    fairyRate = flickering ? Random(100) + 1 : 0;
  } else {
    flashTint = kBlue;
    flashRate = 100;
    fairyRate = 100;
  }
  if (FlashSprite) {
    FlashSprite->TintColor = flashTint;
    FlashSprite->TintRate = flashRate;
  }
  if (flickering) {
    if (FairySprite) {
      FairySprite->TintColor = kWhite;
      FairySprite->TintRate = fairyRate;
    }
    if (FairyShadow) FairyShadow->SetAlpha(AtLeast0(FairyShadow->Alpha - 10));
  }
  ++FlashTimer;
  // Calls 1 to 30 flicker. The 30th also swaps in the stone at full white tint, overriding the
  // rate just drawn, and from the 31st the tint drops by 3 per call until the stone's animation is
  // over.
  if (FlashTimer == kFlickerFrames) {
    if (FairySprite) {
      FairySprite->TintColor = kWhite;
      FairySprite->TintRate = 100;
      FairySprite->SetChip(CutChips ? CutChips->ChipByName("stone") : nullptr);
      FairySprite->LoopMode = lmOnce;
    }
    PlaySound("stoned");
  }
  if (FlashTimer > kFlickerFrames) {
    if (FlashSprite) FlashSprite->SetAlpha(AtLeast0(FlashSprite->Alpha - 5));
    if (FairySprite) {
      FairySprite->TintRate = AtLeast0(FairySprite->TintRate - 3);
      FairySprite->Animate();
    }
    if (AnimationOver(FairySprite.get())) State = mjCutSummon;
  }
}

void TMajyo::CutSummonStep() {
  TKarasu* crow = FindDemoCrow();
  // Without a demo crow on the stage the crow's part is skipped.
  DemoCrow = TDangoHandle<TKarasu>(crow);
  if (crow) crow->SummonAt(RoundInt(X), RoundInt(Y) + 16);
  State = mjCutFadeOut;
  PlayerScript();
  PlaySound("enter_mj");
}

void TMajyo::CutFadeOutStep() {
  if (ShadowSprite) ShadowSprite->SetAlpha(AtLeast0(ShadowSprite->Alpha - 5));
  if (Sprite) {
    // From 100 the alpha reaches 0 on the 20th call, and the 21st changes the state.
    if (Sprite->Alpha - 5 < 0) {
      Sprite->SetAlpha(0);
      if (ShadowSprite) ShadowSprite->SetAlpha(0);
      State = mjCutFollow;
    } else {
      Sprite->SetAlpha(Sprite->Alpha - 5);
    }
  } else {
    State = mjCutFollow;
  }
  PlayerScript();
}

// This state has no end of its own; the last phase of PlayerScript leaves it.
void TMajyo::CutFollowStep() {
  TKarasu* crow = DemoCrow.Get();
  TSprite* body = crow ? crow->GetBodySprite() : nullptr;
  if (body && FairySprite) {
    if (crow->CrowState >= 1 && crow->CrowState <= 5) {
      FairySprite->SetX(body->X);
      FairySprite->SetY(body->Y + 5);
    } else if (crow->CrowState == TKarasu::ksDiveUp && body->Y + 5 < FairySprite->Y) {
      // In the dive up the stone can only rise: one lying at Y 80 stays put until the crow's body
      // is above 75, then goes up with it. Its X is left alone.
      FairySprite->SetY(body->Y + 5);
    }
  }
  PlayerScript();
}

// Called last in each step from the flash on, so the mjWaiting it sets is not overwritten by that
// step. Phase 0 takes 320 calls, the four steps right and the four steps up take 16 calls each,
// and the final wait takes 51, so the warp is requested on call 499.
void TMajyo::PlayerScript() {
  TGelto* player = ScriptedPlayer();
  auto step = [&](int DX, int DY, uint8_t Dir) {
    if (player) player->StepBy(DX, DY, Dir);
  };
  switch (ScriptPhase) {
    case 0:
      ++ScriptTimer;
      if (ScriptTimer == 10) step(-1, 0, dirLeft);
      else if (ScriptTimer == 30 && player) player->Face(dirRight);
      else if (ScriptTimer == 280) step(1, 0, dirRight);
      else if (ScriptTimer == 320) {
        ScriptPhase = 1;
        ScriptTimer = 0;
        ScriptSteps = 0;
      }
      break;
    case 1:
    case 2:
      if (++ScriptTimer > 15) {
        ScriptTimer = 0;
        if (ScriptPhase == 1) step(1, 0, dirRight);
        else step(0, -1, dirUp);
        if (++ScriptSteps >= 4) {
          ++ScriptPhase;
          ScriptTimer = 0;
          ScriptSteps = 0;
        }
      }
      break;
    case 3:
      if (++ScriptTimer > 50) {
        State = mjWaiting;
        if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->RequestWarp();
      }
      break;
    default: break;
  }
}
