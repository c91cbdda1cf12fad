/*
 * Runs the witch, fake or real and in three variants, as a state machine stepped once per frame.
 * After her entrance an attack cycle repeats: pick a target, slide toward its X, brake, wait, fire
 * a pooled shot and choose again. A ball hit interrupts this with a bounce that leads to recovery
 * or death, while the demo variant leaves the fade-in for the scripted scene. Placement has to
 * come before StageStart, because the kind and variant it sets decide the hit points, the shot
 * speed and whether the scene is built.
 */
#include "enemies/Majyos.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/OhaGeltoDama.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kWitchRadius = 6;
constexpr int32_t kWitchBodyRadius = 4;
constexpr int kShotsPerWitch = 3;
constexpr int32_t kRecoverFrames = 20;
constexpr double kSlideAccel = 0.5;
// The main ball and the player this far apart (in X) make the ball the likelier target.
constexpr int32_t kFarApart = 80;

int32_t AtMost(int32_t V, int32_t Hi) { return V > Hi ? Hi : V; }

// Top speed and braking tolerance of a slide, by target and kind.
struct SlideRule {
  double Speed;
  // Distance short of the target X at which braking begins, leaving room for the way covered while
  // slowing down.
  int32_t Tolerance;
};

SlideRule SlideOf(uint8_t Target, bool Fake) {
  switch (Target) {
    case wtBall: return Fake ? SlideRule{2.2, 6} : SlideRule{2.5, 8};
    case wtPlayer: return Fake ? SlideRule{2.2, 8} : SlideRule{2.5, 8};
    default: return {1.0, 10};
  }
}

}  // namespace

TMajyo::TMajyo() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otMajyo;
  Gravity = 1.0;
  OwnerRoster = nullptr;
  WitchKind = wkFake;
  WitchVariant = wvPlain;
  CutSceneBuilt = 0;
}

TMajyo::~TMajyo() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
  ReleaseCutScene();
}

void TMajyo::KindOfName(const std::string& ParamA, uint8_t& Kind, uint8_t& Variant) {
  Kind = wkFake;
  if (ParamA == "NiseMajyo") {
    Kind = wkFake;
    Variant = wvPlain;
  } else if (ParamA == "Majyo") {
    Kind = wkReal;
    Variant = wvPlain;
  } else if (ParamA == "NiseMajyoDemo") {
    // Despite the name this is the real witch; the fake one appears in that scene only as a body
    // sprite.
    Kind = wkReal;
    Variant = wvDemo;
  } else if (ParamA == "GolemMajyo") {
    Kind = wkReal;
    Variant = wvGolem;
  }
  // Any other name: the fake witch, the variant as it was.
}

// ------------------------------------------------------------ set-up

void TMajyo::Added() {
  TMover::Added();
  Chips = Osara->GetChips("boss1.spr");
  ShadowChips = Osara->GetChips("shadows.spr");
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow7"));
  PutSpritesOnScreen(40);
  SetMoveFrame();
  ResetUnplaced(0);
}

bool TMajyo::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                               const std::string& /*ParamB*/) {
  // A second placement is refused until StageStart clears Placed, so the roster counts her once.
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceOnCell({Col, Row});
  SetVisible(1);
  Placed = 1;
  if (OwnerRoster) ++OwnerRoster->RemainingCount;
  KindOfName(ParamA, WitchKind, WitchVariant);
  return true;
}

void TMajyo::PlaceOnCell(const TPoint& C) { StandOnCell(C, {0.0, -3.0}); }

void TMajyo::StageStart() {
  Activate();
  HitRadius = kWitchRadius;
  Placed = 0;
  Dying = 0;
  State = mjWaiting;
  TargetKind = wtNone;
  SetVisible(0);
  Heading = dirDown;
  Direction = dirDown;
  SetMoveFrame();
  if (Sprite) Sprite->ResetAnimation();
  TPoint a;
  // Columns 2 and 14 bound her slides. Only the X of the anchors is used, so the row does not
  // matter.
  CellToAnchor({2, 0}, a);
  LeftX = a.X;
  CellToAnchor({14, 0}, a);
  RightX = a.X;
  BobIndex = 0;
  BobTimer = 0;
  ApplyBob();
  if (OwnerRoster) {
    for (int i = 0; i < kShotsPerWitch; ++i) {
      // The shot's own StageStart makes it idle, without which FireWitchShot would not find it.
      OwnerRoster->AddPooledMember<TMajyoShot>()->StageStart();
    }
  }
  ShotSpeed = Fake() ? 3.0 : 3.4;
  WitchHitPoints = Fake() ? 8 : 10;
  // Reset before the broadcast, so that an ID sent in answer through HandleCommand is not wiped.
  // While it stays -1, FindMainBall takes the board's first big ball.
  MainBallID = -1;
  Broadcast(msgAnnounceMainBall);
  if (WitchVariant == wvDemo) {
    if (CutSceneBuilt == 0) BuildCutScene();
    State = mjCutStart;
  } else if (WitchVariant == wvGolem) {
    State = mjWaiting;
  }
}

void TMajyo::StageEnd() {
  if (WitchVariant == wvDemo) ReleaseCutScene();
  TCustomEnemy::StageEnd();
}

// Kind and variant must be known by now, since they choose which sounds are loaded.
void TMajyo::LoadStageSounds() {
  if (!Osara || !Osara->QD) return;
  TZaruVU& qd = *Osara->QD;
  auto load = [&](const char* Name, int Copies) {
    qd.LoadSound(Name, platform::JoinPath(Osara->SoundDir, std::string(Name) + ".wav"), Copies, 0, "STAGE");
  };
  load("mjshot", 2);
  load("tamabreak", 1);
  load("erasetama", 1);
  load("enter_mj", 1);
  if (Fake()) {
    load("nm_dead", 1);
  } else {
    load("mj_dead", 1);
    load("mj_hit", 1);
  }
  if (WitchVariant == wvDemo) {
    load("stoneflash", 1);
    load("stoned", 1);
  }
}

// ------------------------------------------------------------ protocol

bool TMajyo::HandleCommand(const std::string& Name, const std::string& Value) {
  if (Name != cmdMainOhaDamaID) return false;
  // A value that is no number leaves the ball as it was.
  if (const auto id = StrToIntStrict(Value)) MainBallID = *id;
  return true;
}

bool TMajyo::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return State != mjRecover;
    case msgBallHit:
      State = mjHitStart;
      StartHit();
      // Read after StartHit, which takes the hit point: with one left it drops to 0 and the
      // reaction is hrDefeated.
      HitReaction = WitchHitPoints > 0 ? hrSurvived : hrDefeated;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    case msgBossTrigger: {
      const bool over = OwnerRoster && OwnerRoster->GameOver != 0;
      // The golem variant waits for msgGolemReady instead, and neither message has an effect once
      // she has left mjWaiting.
      if (State != mjWaiting || WitchVariant == wvGolem || over) return false;
      State = mjTriggered;
      return true;
    }
    case msgGolemReady:
      if (State != mjWaiting || WitchVariant != wvGolem) return false;
      State = mjTriggered;
      return true;
    default: return false;
  }
}

int TMajyo::HitTest(TMover* Other, int& Key) {
  // The range test relies on the order of the state enum: a state added between mjEnterStart and
  // mjAppearDelay becomes one in which she cannot be hit.
  if (State == mjHitBounce || (State >= mjEnterStart && State <= mjAppearDelay)) return -1;
  return EnemyHitTest(Other, Key, true, true, true, kWitchBodyRadius);
}

void TMajyo::Broadcast(int Code) {
  if (!Osara) return;
  int index = 0;
  Osara->Broadcast(Code, index);
}

// ------------------------------------------------------------ drawing

void TMajyo::UpdateSprites() {
  // EffectMode 1 is switched on by EnterStartStep and off again by SettleStep, so the offsets
  // below apply just between the two.
  const bool fading = Sprite && Sprite->EffectMode == 1;
  if (Sprite) {
    int32_t x = RoundInt(X + ArcOffset.dx + BounceOffset.dx);
    int32_t y = RoundInt(Y + ArcOffset.dy + BounceOffset.dy);
    // The fade's effect picture sits differently from the plain frame.
    if (fading) {
      y -= 8;
      if (Fake()) x += 2;
    }
    Sprite->SetX(x);
    Sprite->SetY(y);
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX) + (fading ? 1 : 0));
    ShadowSprite->SetY(RoundInt(ShadowY) + (fading ? 1 : 0));
  }
}

void TMajyo::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TMajyo::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 6;
}

void TMajyo::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }

void TMajyo::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

void TMajyo::SetMoveFrame() {
  if (!Sprite) return;
  Sprite->SetChip(ChipOf(Chips, Fake() ? "nsmajyo_l" : "majyo_l"));
  Sprite->LoopMode = lmLoop;
}

// The bob goes into ArcOffset and not into Y, so it moves the picture while GetHitPosition stays
// level. BobStep keeps the index within the table.
void TMajyo::ApplyBob() { ArcOffset.dy = BobTable[BobIndex] - 1; }

void TMajyo::BobStep() {
  // The index moves on every fourth call, so a full bob takes 4 * kBobCount frames.
  if (++BobTimer > 3) {
    BobTimer = 0;
    if (++BobIndex > kBobCount - 1) BobIndex = 0;
  }
}

void TMajyo::HoverFrame() {
  ApplyBob();
  BobStep();
  // Only X is followed, because the slides of the attack cycle are horizontal.
  ShadowX = X;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

// ------------------------------------------------------------ the frame

void TMajyo::Tick() {
  if (!Active) return;
  RunState();
}

void TMajyo::RunState() {
  switch (State) {
    // The common way into the attack cycle after an entrance, a recovery or a shot; it spends one
    // frame hovering before the next choice.
    case mjResume:
      UpdateSprites();
      if (Sprite) Sprite->Animate();
      ApplyBob();
      BobStep();
      State = mjChoose;
      break;
    case mjHitStart: StartHit(); break;
    case mjHitBounce: BounceStep(); break;
    case mjRecover:
      HoverFrame();
      if (--RecoverTimer < 1) State = mjResume;
      break;
    case mjChoose: ChooseWitchTarget(); break;
    case mjApproach: ApproachStep(); break;
    case mjBrake: BrakeStep(); break;
    case mjAim: AimStep(); break;
    case mjFire: FireStep(); break;
    case mjDying: DyingStep(); break;
    case mjEnterStart: EnterStartStep(); break;
    case mjFadeIn: FadeInStep(); break;
    case mjSettle: SettleStep(); break;
    case mjTriggered: TriggeredStep(); break;
    case mjAppearDelay:
      if (--EnterTimer < 1) {
        SetVisible(1);
        State = mjResume;
      }
      break;
    case mjCutStart:
      CutTimer = 380;
      State = mjCutIntro;
      CutIntroStep();
      break;
    case mjCutIntro: CutIntroStep(); break;
    case mjCutFlash: CutFlashStep(); break;
    case mjCutStone:
      StoneStep();
      PlayerScript();
      break;
    case mjCutSummon: CutSummonStep(); break;
    case mjCutFadeOut: CutFadeOutStep(); break;
    case mjCutFollow: CutFollowStep(); break;
    default: break;  // mjDead, mjWaiting
  }
}

// ------------------------------------------------------------ the attack cycle

void TMajyo::ChooseWitchTarget() {
  // The second draw applies to what the first leaves. With the ball far off, a real witch goes for
  // the ball in 70 percent of the choices, the player in 6 and a random spot in 24; a fake one in
  // 50, 30 and 20. Otherwise the ball gets 15 percent, and the player 17 for the real witch and 51
  // for the fake.
  const int p = BallFarFromPlayer() ? (Fake() ? 50 : 70) : 15;
  if (Random(100) < p) {
    TargetBall();
  } else if (Random(100) < (Fake() ? 60 : 20)) {
    TargetPlayer();
  } else {
    TargetRandom();
  }
  FireDelay = 10;
}

TMover* TMajyo::FindMainBall() {
  if (!Board) return nullptr;
  return MainBallID == -1 ? Board->FindBigBall() : Board->FindBigBallByID(MainBallID);
}

bool TMajyo::BallFarFromPlayer() {
  TMover* ball = FindMainBall();
  TMover* player = Board ? Board->FindPlayer() : nullptr;
  // A missing ball or player counts as not far, which leaves the ball its low chance of 15
  // percent.
  if (!ball || !player) return false;
  TPoint a, b;
  ball->GetHitPosition(a);
  player->GetHitPosition(b);
  const int32_t d = a.X - b.X;
  // Only the horizontal distance counts, and the test is strict: 80 pixels are not far, 81 are.
  return (d < 0 ? -d : d) > kFarApart;
}

void TMajyo::TargetBall() {
  TMover* ball = FindMainBall();
  // No ball: the choice is made again next frame.
  if (!ball) return;
  auto* big = dynamic_cast<TOhaGeltoDama*>(ball);
  // Only a hovering ball is aimed at; for one in any other state the slide goes to a random spot
  // and ends without a shot.
  if (!big || !big->IsHovering()) {
    TargetRandom();
    return;
  }
  TPoint p;
  ball->GetHitPosition(p);
  SlideToward(p.X, SlideOf(wtBall, Fake()).Speed, SlideOf(wtBall, Fake()).Tolerance, wtBall);
}

void TMajyo::TargetPlayer() {
  TMover* player = Board ? Board->FindPlayer() : nullptr;
  // State stays at mjChoose, so the draw is repeated on the next frame.
  if (!player) return;
  TPoint p;
  player->GetHitPosition(p);
  SlideToward(p.X, SlideOf(wtPlayer, Fake()).Speed, SlideOf(wtPlayer, Fake()).Tolerance, wtPlayer);
}

void TMajyo::TargetRandom() {
  // The +1 makes RightX itself a possible target.
  const int32_t x = LeftX + Random(RightX - LeftX + 1);
  SlideToward(x, SlideOf(wtRandom, Fake()).Speed, SlideOf(wtRandom, Fake()).Tolerance, wtRandom);
}

void TMajyo::SlideToward(int32_t TargetX, double TopSpeed, int32_t Tolerance, uint8_t Kind) {
  // The target X is fixed here, so she does not follow a ball or player that moves during the
  // slide. Speed starts from 0 each time, and a target exactly at her X counts as left.
  MoveEnd.X = TargetX;
  TargetKind = Kind;
  Heading = TargetX > X ? dirRight : dirLeft;
  Direction = Heading;
  SpeedX = 0;
  SpeedY = 0;
  MoveSpeed = TopSpeed;
  StopTolerance = Tolerance;
  SetMoveFrame();
  State = mjApproach;
}

void TMajyo::ApproachStep() {
  // Speed grows by 0.5 per frame up to MoveSpeed; a top speed of 2.2 is reached on the fifth
  // frame. Reaching the field limit and coming within StopTolerance of the target both lead to
  // braking.
  if (Direction == dirLeft) {
    SpeedX -= kSlideAccel;
    if (SpeedX < -MoveSpeed) SpeedX = -MoveSpeed;
    X += SpeedX;
    if (X < LeftX) {
      X = LeftX;
      State = mjBrake;
    }
    if (X < MoveEnd.X + StopTolerance) State = mjBrake;
  } else {
    SpeedX += kSlideAccel;
    if (SpeedX > MoveSpeed) SpeedX = MoveSpeed;
    X += SpeedX;
    if (X > RightX) {
      X = RightX;
      State = mjBrake;
    }
    if (X > MoveEnd.X - StopTolerance) State = mjBrake;
  }
  HoverFrame();
}

void TMajyo::BrakeStep() {
  // The speed is lowered before it is applied, so from 2.5 she moves 2.0, 1.5, 1.0, 0.5 and 0, 5
  // pixels in all. With a tolerance of 8, braking from full speed begins less than 8 and at least
  // 5.5 pixels short, so she stops between 0.5 and 3 pixels before the target.
  if (Direction == dirLeft) {
    SpeedX += kSlideAccel;
    if (SpeedX >= 0) {
      SpeedX = 0;
      State = mjAim;
    }
    X += SpeedX;
    // At the left limit she fires without aiming.
    if (X < LeftX) {
      // SpeedX may still be nonzero when she is held at the limit; SlideToward clears it before
      // the next slide.
      X = LeftX;
      State = mjFire;
    }
  } else {
    SpeedX -= kSlideAccel;
    if (SpeedX <= 0) {
      SpeedX = 0;
      State = mjAim;
    }
    X += SpeedX;
    if (X > RightX) {
      X = RightX;
      State = mjAim;
    }
  }
  HoverFrame();
}

void TMajyo::AimStep() {
  // A random slide has nothing to aim at, so it skips the wait and ends in this very frame.
  if (TargetKind == wtRandom) {
    State = mjFire;
    FireStep();
    return;
  }
  HoverFrame();
  // A FireDelay of 10 is counted down over ten frames, the eleventh sets mjFire and the shot
  // leaves on the twelfth.
  if (FireDelay > 0) --FireDelay;
  else State = mjFire;
}

void TMajyo::FireStep() {
  SetMoveFrame();
  State = mjResume;
  // A random slide ends without a shot.
  if (TargetKind == wtBall || TargetKind == wtPlayer) FireWitchShot();
  TargetKind = wtNone;
}

// Takes the first idle shot on the board, whichever witch brought it in. When none is idle, the
// attack passes without a shot.
void TMajyo::FireWitchShot() {
  if (!Board) return;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    if (!m->HandleMessage(msgIsFreeWitchShot)) continue;
    auto* shot = dynamic_cast<TMajyoShot*>(m);
    if (!shot) continue;
    shot->LaunchMajyoShot(RoundInt(X), RoundInt(Y) + 7, ShotSpeed, dirDown);
    return;
  }
}

// ------------------------------------------------------------ hits and death

void TMajyo::StartHit() {
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, Fake() ? "nsmajyo_dmg" : "majyo_dmg"));
    Sprite->LoopMode = lmLoop;
  }
  State = mjHitBounce;
  BounceOffset = {};
  BounceVelocity = {0.0, -5.0};
  // Set for the length of the bounce even when she survives; BounceStep clears it on landing.
  Dying = 1;
  --WitchHitPoints;
  // The defeat is reported at the moment of the hit, before the bounce and the death that follow
  // it.
  if (WitchHitPoints < 1) {
    if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyDefeated(*this);
    if (OwnerRoster) OwnerRoster->EnemyDefeated();
    if (Fake()) {
      PlaySound("nm_dead");
    } else {
      PlaySound("mj_dead");
      // The real witch's last bounce starts slower and under a fifth of the usual gravity.
      BounceVelocity.dy = -3.0;
      Gravity = 0.2;
    }
  } else {
    PlaySound(Fake() ? "enemyhit" : "mj_hit");
  }
  BounceStep();
}

void TMajyo::BounceStep() {
  // Nothing below runs until FallFrame reports that the bounce is over; the remaining hit points
  // then decide between recovery and death.
  if (!FallFrame()) return;
  BounceOffset.dy = 0;
  Dying = 0;
  if (WitchHitPoints > 0) {
    State = mjRecover;
    RecoverTimer = kRecoverFrames;
    SetMoveFrame();
    return;
  }
  Die();
}

void TMajyo::Die() {
  // Final for the fake witch; the real one replaces it with mjDying below to get her delay.
  State = mjDead;
  SetVisible(0);
  if (Fake()) {
    // Her body stays on the ground, without shadow and collisions, until the stage ends.
    ArcOffset.dy = 3.0;
    if (Sprite) {
      Sprite->SetChip(ChipOf(Chips, "nsmajyo_dead"));
      Sprite->LoopMode = lmOnce;
      // SetVisible(0) above hid both sprites, and only the body is shown again.
      Sprite->SetVisible(1);
    }
    UpdateSprites();
    return;
  }
  DeathTimer = 60;
  State = mjDying;
  Broadcast(msgDisableMainBall);
  Broadcast(msgGolemEnrage);
  Broadcast(msgGolemEnrage);
}

void TMajyo::DyingStep() {
  // From 60, the first 59 calls just wait and the 60th does the work. Moving to mjDead keeps it
  // from running twice.
  if (--DeathTimer >= 1) return;
  if (Osara && Osara->QD) {
    TZaruVU& qd = *Osara->QD;
    qd.StopSound("snd013");
    qd.UnloadSound("snd013");
    qd.LoadSound("snd014", platform::JoinPath(Osara->SoundDir, "snd014.wav"), 1, 0, "BGM");
  }
  State = mjDead;
  Broadcast(msgFairiesStart);
}

// ------------------------------------------------------------ the entrance

void TMajyo::TriggeredStep() {
  // The fake kind is tested first, so the variant matters here only for a real witch. The plain
  // real one does not fade in: after 60 frames in mjAppearDelay she is simply shown.
  if (Fake()) {
    State = mjEnterStart;
    EnterTimer = 60;
  } else if (WitchVariant == wvPlain) {
    State = mjAppearDelay;
    EnterTimer = 60;
  } else if (WitchVariant == wvGolem) {
    State = mjEnterStart;
    EnterTimer = 40;
  }
  // The cut-scene witch never waits for a trigger.
}

void TMajyo::EnterStartStep() {
  if (WitchVariant == wvGolem && !Fake()) {
    // The golem's witch waits out her 40 frames here, still hidden; the others pass straight on to
    // the fade.
    --EnterTimer;
    if (EnterTimer > 0) return;
  }
  SetMoveFrame();
  if (WitchVariant == wvDemo && !Fake() && Osara && Osara->QD) Osara->QD->StopAll();
  SetVisible(1);
  // She starts fully transparent and fully tinted black; FadeInStep raises the alpha first and
  // then takes the tint away.
  FadeAlpha = 0;
  FadeTint = 100;
  if (Sprite) {
    Sprite->SetAlpha(0);
    Sprite->SetEffectSize({36, 36});
    Sprite->SetEffectMode(1);
    Sprite->TintColor = 0;
    Sprite->TintRate = 100;
  }
  if (ShadowSprite) {
    ShadowSprite->SetAlpha(0);
    ShadowSprite->SetEffectMode(1);
  }
  FlickerTimer = 2;
  State = mjFadeIn;
  if (Fake() || WitchVariant == wvGolem) {
    // FadeInStep counts this down once per frame, so the boss music starts on its 92nd frame,
    // before the fade is over.
    MusicDelay = 92;
    PlaySound("enter_mj");
  }
}

void TMajyo::FadeInStep() {
  const bool withMusic = Fake() || WitchVariant == wvGolem;
  --FlickerTimer;
  --MusicDelay;
  if (MusicDelay == 0 && withMusic) {
    if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->PlayBossBgm();
  }
  // The values change every second frame. Alpha passes 60 on the 21st change, and from then on the
  // tint loses 3 each time, going from 100 to below 1 in 34 changes. That makes 54 changes, or 108
  // frames.
  if (FlickerTimer < 1) {
    FlickerTimer = 2;
    if (ShadowSprite) ShadowSprite->SetAlpha(AtMost(ShadowSprite->Alpha + 3, 60));
    FadeAlpha = AtMost(FadeAlpha + 3, 100);
    if (FadeAlpha > 60) FadeTint -= 3;
    if (FadeTint < 1) {
      FadeTint = 0;
      EnterTimer = 30;
      State = mjSettle;
    }
  }
  // The flicker: mostly dark, sometimes blue or white.
  if (Sprite) {
    Sprite->SetAlpha(FadeAlpha);
    // 60 percent of the frames show the plain dark tint; the rest split evenly between blue and
    // white, tinted 20 stronger but at most 100.
    if (Random(100) < 60) {
      Sprite->TintRate = FadeTint;
      Sprite->TintColor = 0;
    } else {
      Sprite->TintRate = AtMost(FadeTint + 20, 100);
      Sprite->TintColor = Random(100) < 50 ? 0xFF0000 : 0xFFFFFF;
    }
  }
  if (WitchVariant == wvDemo && !Fake()) {
    // She sinks only in the cut-scene, and the fairy keeps bobbing below her because CutIntroStep
    // no longer runs.
    Y += 0.2;
    ShadowY = Y;
    FairyBob();
  }
  UpdateSprites();
}

void TMajyo::SettleStep() {
  if (WitchVariant == wvDemo && !Fake()) {
    // The scene takes over here, so the wait and the return to plain drawing below are not
    // reached.
    State = mjCutFlash;
    CutFlashStep();
    return;
  }
  --EnterTimer;
  // FadeInStep left 30, so this holds on the first call and the switch back to plain drawing is
  // made just once. She then stands still until the 30th call starts the attack cycle.
  if (EnterTimer == 29) {
    if (Sprite) {
      Sprite->SetAlpha(100);
      Sprite->SetEffectMode(0);
      Sprite->TintRate = 0;
      Sprite->TintColor = 0xFFFFFF;
    }
    if (ShadowSprite) {
      ShadowSprite->SetAlpha(60);
      ShadowSprite->SetEffectMode(0);
    }
  }
  if (EnterTimer < 1) State = mjResume;
  UpdateSprites();
}
