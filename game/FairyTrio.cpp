/*
 * Runs a scripted stage event as a chain of steps, one per tick. StageStart builds three poles,
 * fairies and balls, links each fairy to a ball and announces ball 0; Tick then does nothing until
 * msgFairiesStart sets Phase to 1. From there the pole flashes run first, and three flags hand the
 * sequence on: WaitReveal until the fairies report Revealed, Drifting until they report HoldHalf,
 * and Swirling for the sparkle ring, whose counters time the last broadcasts. The cast is held by
 * ID and looked up at each use, so a member that has gone is skipped.
 */
#include "game/FairyTrio.h"

#include <algorithm>
#include <string>

#include "enemies/Blocks.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/Fairly.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/OhaGeltoDama.h"
#include "game/StageRoster.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// Left, middle and right, in pole order. FairiesAppear repeats these cells as literals and
// DriftStep releases them on the board, so all three places must change together.
constexpr TPoint kPoleCells[3] = {{7, 3}, {8, 3}, {9, 3}};
constexpr TPoint kBallCells[3] = {{8, 8}, {4, 8}, {12, 8}};

}  // namespace

TFairies::TFairies() = default;

// SwirlStart gives the screen raw pointers to these sprites, so each is hidden and detached before
// it is freed. The slots are still null if Added never ran.
TFairies::~TFairies() {
  for (auto& s : FlashSprites) {
    if (!s) continue;
    s->SetVisible(0);
    s->Detach();
    s.reset();
  }
  if (Board) Board->RemoveMover(ID);
}

TGeltoOsara* TFairies::Scene() const { return dynamic_cast<TGeltoOsara*>(Osara); }

void TFairies::PlaySound(const char* Name) {
  if (Osara && Osara->QD) Osara->QD->PlaySound(Name);
}

void TFairies::PlayLoop(const char* Name) {
  if (Osara && Osara->QD) Osara->QD->PlayLoop(Name);
}

void TFairies::Broadcast(int Code) {
  int index = 0;
  if (Osara) Osara->Broadcast(Code, index);
}

// The cast also yields null when the ID belongs to an object of another class, so callers test the
// result at every use.
TBlock* TFairies::Pole(int I) const {
  return Osara ? dynamic_cast<TBlock*>(Osara->FindDango(PoleIDs[I])) : nullptr;
}

TFairly* TFairies::Fairy(int I) const {
  return Osara ? dynamic_cast<TFairly*>(Osara->FindDango(FairyIDs[I])) : nullptr;
}

TOhaGeltoDama* TFairies::Ball(int I) const {
  return Osara ? dynamic_cast<TOhaGeltoDama*>(Osara->FindDango(BallIDs[I])) : nullptr;
}

void TFairies::Added() {
  TMover::Added();
  Chips = Osara->GetChips("fairly.spr");
  for (int i = 0; i < kFlashCount; ++i) {
    FlashSprites[i] = std::make_unique<TSprite>(Osara->Provider);
    FlashSprites[i]->SetVisible(0);
    FlashBusy[i] = 0;
  }
  // No ball exists yet; -1 keeps AnnounceMainBall silent until StageStart has filled slot 0.
  BallIDs[0] = BallIDs[1] = BallIDs[2] = -1;
}

// Returns true for a code it handled. A freeze sets Phase to 0, and the way out of that is
// msgFairiesStart, which begins again at the pole flashes.
bool TFairies::HandleMessage(int Code) {
  switch (Code) {
    case msgLoadStageSounds: LoadStageSounds(); return true;
    case msgFreeze: Pause(); return true;
    case msgStageEnd:
      StageEnd();
      Kill();
      return true;
    case msgStageStart: StageStart(); return true;
    case msgFairiesStart: Phase = 1; return true;
    case msgAnnounceMainBall: AnnounceMainBall(); return true;
    default: return false;
  }
}

void TFairies::AnnounceMainBall() {
  if (BallIDs[0] == -1 || !Osara) return;
  int index = 0;
  Osara->SendCommand(cmdMainOhaDamaID, std::to_string(BallIDs[0]), index);
}

void TFairies::LoadStageSounds() {
  if (!Osara || !Osara->QD) return;
  for (const char* name : {"tr_pole", "tr_tama", "tama_circle"})
    Osara->QD->LoadSound(name, platform::JoinPath(Osara->SoundDir, std::string(name) + ".wav"), 1, 0, "STAGE");
}

void TFairies::StageStart() {
  TGeltoOsara* s = Scene();
  if (!s) return;
  Phase = 0;
  WaitReveal = Drifting = Swirling = 0;
  // The poles join the enemy roster.
  for (int i = 0; i < 3; ++i) {
    auto pole = std::make_unique<TBlock>();
    TBlock* raw = pole.get();
    if (s->Enemies) {
      s->Enemies->AddMember(std::move(pole));
    } else {
      s->AddActor(std::move(pole));
    }
    // Ownership has already passed on; the raw pointer serves only to read the ID, by which the
    // pole is found from here on.
    PoleIDs[i] = raw->ID;
  }
  for (int i = 0; i < 3; ++i) {
    if (TBlock* pole = Pole(i)) {
      pole->PlaceAtWithParams(kPoleCells[i].X, kPoleCells[i].Y, "pole1", "");
      pole->StageStart();
    }
  }
  for (int i = 0; i < 3; ++i) {
    auto fairy = std::make_unique<TFairly>();
    TFairly* raw = fairy.get();
    s->AddActor(std::move(fairy));
    FairyIDs[i] = raw->ID;
  }
  for (int i = 0; i < 3; ++i) {
    if (TFairly* fairy = Fairy(i)) {
      fairy->Kind = TFairly::fkTrio;
      fairy->StageStart();
    }
  }
  for (int i = 0; i < 3; ++i) {
    auto ball = std::make_unique<TOhaGeltoDama>();
    TOhaGeltoDama* raw = ball.get();
    s->AddActor(std::move(ball));
    BallIDs[i] = raw->ID;
  }
  for (int i = 0; i < 3; ++i) {
    if (TOhaGeltoDama* ball = Ball(i)) {
      // All three balls start and are placed as kind 1, so none binds a fairy by itself. The pairs
      // are then made by hand, and only after that does ball 0 become kind 0.
      ball->BallKind = 1;
      ball->StageStart();
    }
  }
  // A second-kind ball binds no fairy when it is placed.
  for (int i = 0; i < 3; ++i)
    if (TOhaGeltoDama* ball = Ball(i)) ball->PlaceAtStart(kBallCells[i]);
  for (int i = 0; i < 3; ++i) {
    TOhaGeltoDama* ball = Ball(i);
    TFairly* fairy = Fairy(i);
    // Both sides of the link are set: ball i holds a handle to fairy i, and fairy i is marked as
    // bound.
    if (ball) ball->BoundFairy = TDangoHandle<TDango>(fairy);
    if (fairy) fairy->Bound = 1;
  }
  // Ball 0 is the main ball from now on, fairy 0 its stage fairy.
  if (TOhaGeltoDama* ball = Ball(0)) ball->BallKind = 0;
  if (TFairly* fairy = Fairy(0)) fairy->Kind = TFairly::fkStage;
  AnnounceMainBall();
}

void TFairies::Tick() {
  switch (Phase) {
    case 1:
      // Fairy 0 served as the stage fairy until now. With this kind StageFairyCall is false for
      // it, so it joins the other two for the rest of the event.
      if (TFairly* fairy = Fairy(0)) fairy->Kind = TFairly::fkTrio;
      StatueOffSent = GolemAttackSent = 0;
      PoleStart();
      Phase = 2;
      return;
    case 2: {
      PoleStepOnce();
      if (WaitReveal == 1) {
        // A fairy that is gone counts as revealed, so it cannot hold up the others.
        bool all = true;
        for (int i = 0; i < 3; ++i)
          if (TFairly* f = Fairy(i); f && f->Revealed != 1) all = false;
        if (all) {
          WaitReveal = 0;
          DriftStart();
        }
      }
      // DriftStep may set Swirling, in which case the first SwirlStep runs in this same tick.
      if (Drifting == 1) DriftStep();
      if (Swirling == 1) SwirlStep();
      return;
    }
    default: return;
  }
}

void TFairies::PoleStart() {
  PoleActive = 1;
  PoleTimer = 2;
  PoleStep = 10;
  PolePhase = 0;
  for (int i = 0; i < 3; ++i) {
    TBlock* pole = Pole(i);
    if (!pole) continue;
    if (TSprite* sp = pole->GetSprite()) {
      sp->TintRate = 0;
      sp->SetEffectMode(1);
      sp->TintColor = 0xFFFFFF;
      sp->SetEffectSize({24, 30});
      sp->SetAlpha(100);
    }
    pole->DrawOffset = {0, -9};
  }
  PlaySound("tr_pole");
}

// Acts only when PoleTimer runs out, which is every second tick during the flashes and every
// fourth during the fade. Even phases below 9 raise the tint, odd ones lower it, phase 9 releases
// the fairies and phase 10 fades the poles.
void TFairies::PoleStepOnce() {
  if (PoleActive != 1) return;
  if (--PoleTimer >= 1) return;
  TSprite* sprites[3] = {};
  for (int i = 0; i < 3; ++i)
    if (TBlock* pole = Pole(i)) sprites[i] = pole->GetSprite();
  auto setRates = [&sprites](int32_t Rate) {
    for (TSprite* sp : sprites)
      if (sp) sp->TintRate = Rate;
  };
  auto addRates = [&sprites](int32_t Delta) {
    for (TSprite* sp : sprites)
      if (sp) sp->TintRate += Delta;
  };
  // Pole 0 leads the three rates; without it the first pole still there does.
  auto leadRate = [&sprites]() {
    for (TSprite* sp : sprites)
      if (sp) return sp->TintRate;
    return 0;
  };
  switch (PolePhase) {
    // The first rise goes from 0 to 100 in ten steps of 10; later ones start at 10 and take nine.
    case 0: case 2: case 4: case 6: case 8:
      addRates(PoleStep);
      if (leadRate() >= 100) {
        setRates(100);
        PoleStep = 15;
        ++PolePhase;
      }
      PoleTimer = 2;
      return;
    case 1: case 3: case 5: case 7:
      // From 100 in steps of 15 the rate passes 85, 70, 55, 40, 25 and 10. As 10 is not below 10,
      // a seventh step gives -5, which is then set to 10.
      addRates(-PoleStep);
      if (leadRate() < 10) {
        setRates(10);
        PoleStep = 10;
        ++PolePhase;
        PlaySound("tr_pole");
      }
      PoleTimer = 2;
      return;
    case 9:
      // The next tick counts this down to -1, so the fade starts at once, without a pause.
      PoleTimer = 0;
      PolePhase = 10;
      WaitReveal = 1;
      FairiesAppear();
      return;
    default: {
      PoleTimer = 4;
      // From alpha 100 the outer poles vanish after 20 steps and the middle one after 25. The
      // poles are hidden together once the slowest is clear.
      static constexpr int32_t kFade[3] = {5, 4, 5};
      bool allClear = true;
      for (int i = 0; i < 3; ++i) {
        if (!sprites[i]) continue;
        sprites[i]->SetAlpha(std::max(sprites[i]->Alpha - kFade[i], 0));
        if (sprites[i]->Alpha != 0) allClear = false;
      }
      if (!allClear) return;
      for (int i = 0; i < 3; ++i)
        if (TBlock* pole = Pole(i)) pole->SetVisible(0);
      PoleActive = 0;
      return;
    }
  }
}

void TFairies::FairiesAppear() {
  for (int i = 0; i < 3; ++i)
    if (TFairly* f = Fairy(i)) f->ChainPos = static_cast<uint8_t>(i);
  // Fairy numbers do not follow pole numbers: fairy 1 takes the left pole's cell, fairy 0 the
  // middle one and fairy 2 the right one.
  if (TFairly* f = Fairy(1)) f->PlaceAtCell({7, 3}, 0, 0);
  if (TFairly* f = Fairy(0)) f->PlaceAtCell({8, 3}, 0, -2);
  if (TFairly* f = Fairy(2)) f->PlaceAtCell({9, 3}, 0, 0);
  for (int i = 0; i < 3; ++i)
    if (TFairly* f = Fairy(i)) f->State = TFairly::fsTrioStart;
  PlaySound("fairly3");
}

void TFairies::DriftStart() {
  for (int i = 0; i < 3; ++i) {
    TFairly* f = Fairy(i);
    if (!f) continue;
    // The targets are relative to where each fairy is now, so this must run after FairiesAppear
    // has placed them. The middle fairy gets the shorter way and the lower speed.
    f->DriftTargetY = RoundInt(f->Y) + (i == 0 ? 36 : 48);
    f->DriftSpeed = i == 0 ? 0.5 : 0.7;
  }
  for (int i = 0; i < 3; ++i)
    if (TFairly* f = Fairy(i)) f->State = TFairly::fsTrioDriftStart;
  Drifting = 1;
}

void TFairies::DriftStep() {
  if (Board)
    for (const TPoint& c : kPoleCells) Board->ReleaseObstacleCell(c);
  // Missing fairies are passed over, so they count as holding but never as near.
  bool allHold = true, anyNear = false;
  for (int i = 0; i < 3; ++i) {
    TFairly* f = Fairy(i);
    if (!f) continue;
    if (f->HoldHalf != 1) allHold = false;
    if (f->NearStop == 1) anyNear = true;
  }
  if (allHold) {
    Drifting = 0;
    SwirlStart();
  }
  // One fairy near its stop is enough, and the flag limits this to a single hop and broadcast. The
  // test comes after the hold test so that it still runs in the tick that ends the drift.
  if (anyNear && StatueOffSent == 0) {
    if (TOhaGeltoDama* ball = Ball(0)) ball->ScriptedHop({8, 7}, -6.0);
    StatueOffSent = 1;
    Broadcast(msgGolemStatueOff);
  }
}

// The chip plays once rather than looping, because SwirlStep waits for AnimEnded before it moves
// the sparkle to a new place on the ring.
void TFairies::StartSparkle(int I) {
  TSprite* sp = FlashSprites[I].get();
  sp->SetVisible(1);
  sp->SetChip(Chips ? Chips->ChipByName("flash2") : nullptr);
  sp->LoopMode = lmOnce;
}

void TFairies::SwirlStart() {
  SwirlRadius = 1.0;
  SwirlGrowth = 0.2;
  // The mover's own position serves as the centre of the ring; PlaceSparkle adds it to every
  // sparkle.
  X = 80;
  Y = 60;
  SwirlScaleX = 1.0;
  SwirlScaleY = 0.7;
  SwirlCount = 30;
  SwirlDone = 0;
  TGeltoOsara* s = Scene();
  for (int i = 0; i < kRingSparkles; ++i) {
    TSprite* sp = FlashSprites[i].get();
    if (s && s->GameScreen) s->GameScreen->AddItem(sp);
    FlashBusy[i] = 1;
    StartSparkle(i);
    // A chip set with fewer frames than the sparkle's three keeps its first.
    const int frame = Random(3);
    if (sp->Chip && frame < sp->Chip->FrameCount()) sp->FrameIndex = frame;
    sp->SetAlpha(90);
    sp->SetAddBlend(1);
    FlashAngle[i] = Random(10);
    FlashOffset[i] = Random(10) - 5;
    PlaceSparkle(i);
  }
  Swirling = 1;
  PlaySound("tr_tama");
}

// The offset changes the radius before the axes are scaled, so the ring is an ellipse. At radius
// 60 with no offset it reaches 60 pixels to either side of the centre but only 42 above and below.
void TFairies::PlaceSparkle(int I) {
  const double l = SwirlRadius + FlashOffset[I], a = FlashAngle[I];
  TSprite* sp = FlashSprites[I].get();
  sp->SetX(RoundInt(CosLength(l, a) * SwirlScaleX + X));
  sp->SetY(RoundInt(SinLength(l, a) * SwirlScaleY + Y));
}

void TFairies::SwirlStep() {
  for (int i = 0; i < kFlashCount; ++i) {
    if (FlashBusy[i] != 1) continue;
    TSprite* sp = FlashSprites[i].get();
    sp->Animate();
    // The added 1 keeps a sparkle turning even when the draw is 0.
    FlashAngle[i] += (Random(5) + 1) * 0.05;
    PlaceSparkle(i);
    if (sp->AnimEnded == 1) {
      StartSparkle(i);
      sp->FrameIndex = 0;
      FlashAngle[i] = Random(10);
      FlashOffset[i] = Random(10) - 5;
    }
  }
  if (SwirlDone == 0) {
    SwirlRadius = std::min(SwirlRadius + SwirlGrowth, 60.0);
    // Three stages of growth: the radius speeds up from 1 to about 17 in some 41 steps, creeps to
    // 19 by 0.02 a step, then bursts outwards. The speed is held at 3 and the radius at 60.
    // SwirlCount falls only while the speed is at its limit, so the full ring turns for a while
    // before the second-kind balls come.
    if (SwirlRadius < 17) {
      SwirlGrowth += 0.01;
    } else if (SwirlRadius < 19) {
      SwirlGrowth = 0.02;
    } else {
      SwirlGrowth += 0.15;
    }
    if (SwirlGrowth > 3) {
      SwirlGrowth = 3;
      if (--SwirlCount < 1) {
        SwirlDone = 1;
        // The counter is used again, now for the wait before the golem's attack: the music starts
        // after 45 steps, at 40, and the attack after all 85.
        SwirlCount = 85;
        if (TOhaGeltoDama* ball = Ball(0)) ball->PlaceAsSecondKind({8, 4});
        Broadcast(msgSecondBallAppear);
      }
    }
  } else if (GolemAttackSent == 0) {
    --SwirlCount;
    if (SwirlCount == 40) PlayLoop("snd014");
    if (SwirlCount < 1) {
      Broadcast(msgGolemAttackOn);
      // Ends the countdown for good, while the loop above keeps the sparkles turning until
      // StageEnd.
      GolemAttackSent = 1;
      PlayLoop("tama_circle");
    }
  }
}

void TFairies::StageEnd() {
  // Only busy slots were ever given to the screen, so only those are hidden and detached; the
  // sprites themselves live on until the destructor.
  for (int i = 0; i < kFlashCount; ++i) {
    if (FlashBusy[i] == 1 && FlashSprites[i]) {
      FlashSprites[i]->SetVisible(0);
      FlashSprites[i]->Detach();
    }
    FlashBusy[i] = 0;
  }
  Phase = 0;
  Kill();
}
