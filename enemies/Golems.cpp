/*
 * Drives the golem boss from a sleeping statue to its collapse. Tick hands over to RunState, where
 * GolemState leads from the alarm through the crumbling statue into stomping, which alternates
 * with attacks; a hit interrupts either with a short shake. Messages from outside wake it and
 * switch its Enraged, Hold, Statue and NoAttack flags, which the states read. A TSpriteBreaker
 * owned by the scene plays both collapses, and the states wait for it through BreakerDone. The
 * waves are pooled in the roster at StageStart and found again on the board when the golem fires.
 */
#include "enemies/Golems.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kGolemRadius = 6;
constexpr int32_t kFullHealth = 25;
// Ticks gmWaking waits before the golem becomes active and msgGolemReady goes out.
constexpr int32_t kWakeFrames = 90;
constexpr int32_t kRumbleFrames = 120;
constexpr int32_t kDyingFrames = 90;
constexpr double kWaveSpeed = 1.5;

// A sprite without a chip has nothing to play: its animation counts as ended.
bool Ended(const TSprite* S) { return !S || !S->Chip || S->AnimEnded == 1; }

}  // namespace

TGolem::TGolem() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otGolem;
  Gravity = 1.0;
  OwnerRoster = nullptr;
}

TGolem::~TGolem() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
  // The screen was handed raw pointers to these two sprites, so they are taken off it before they
  // are freed.
  if (StatueSprite) StatueSprite->Detach();
  if (AlertSprite) AlertSprite->Detach();
  StatueSprite.reset();
  AlertSprite.reset();
  if (Osara) Osara->ReleaseChips("boss1.spr");
  KillBreaker();
}

void TGolem::SetFrames(const char* Name, uint8_t LoopMode) {
  if (!Sprite) return;
  Sprite->SetChip(ChipOf(Chips, Name));
  Sprite->LoopMode = LoopMode;
}

// ------------------------------------------------------------ set-up

void TGolem::Added() {
  TMover::Added();
  Chips = Osara->GetChips("boss1.spr");
  ShadowChips = Chips;
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(ShadowChips, "golemshadow1"));
  PutSpritesOnScreen(40);
  ResetUnplaced(0);
}

bool TGolem::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                               const std::string& /*ParamB*/) {
  // A refused placement does not touch RemainingCount. The one added below is taken off in Hit
  // when the health runs out.
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceGolem(Col, Row);
  SetVisible(1);
  Placed = 1;
  if (OwnerRoster) ++OwnerRoster->RemainingCount;
  return true;
}

void TGolem::PlaceGolem(int32_t Col, int32_t Row) { StandOnCell({Col, Row}, {0.0, -3.0}); }

void TGolem::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 5;
  P.Y += 6;
}

// Expects the golem to be placed already, since the statue is put at the golem's current sprite
// position. The golem stays in gmStatue, where ticks do nothing, until msgWakeGolem arrives.
void TGolem::StageStart() {
  Activate();
  HitRadius = kGolemRadius;
  Placed = 0;
  Dying = 0;
  GolemState = gmStatue;
  Enraged = 0;
  Hold = 0;
  NoAttack = 0;
  Bounced = 0;
  Crumbled = 0;
  Statue = 1;
  SetVisible(0);
  Heading = dirDownRight;
  Direction = dirDownRight;
  SetFrames("golem1", lmLoop);
  if (Sprite) Sprite->ResetAnimation();
  TPoint a;
  // The golem's point moves between the anchors of cells (2, 5) and (14, 8), the corners of its
  // walking area.
  CellToAnchor({2, 5}, a);
  MoveBoxLeft = a.X;
  MoveBoxTop = a.Y;
  CellToAnchor({14, 8}, a);
  MoveBoxRight = a.X;
  MoveBoxBottom = a.Y;
  BobIndex = 0;
  BobTick = 0;
  // Enraged is already 0 here, so the slower speeds are chosen. The call also sets StepWait to 5,
  // which is why the longer first wait is written after it.
  SetGolemSpeeds();
  StepWait = 15;
  Health = kFullHealth;
  ApplyBob();
  AttackWait = 0;
  CycleCount = 0;
  if (OwnerRoster) {
    for (int i = 0; i < kShotCount; ++i) {
      OwnerRoster->AddPooledMember<TGolemShot>()->StageStart();
    }
  }
  ShowStatue();
  CreateBreaker();
}

void TGolem::ShowStatue() {
  if (!Osara) return;
  // The two sprites are made once and used again by later calls; only their chips, places and
  // visibility are set anew.
  if (!StatueSprite) {
    StatueSprite = std::make_unique<TSprite>(Osara->Provider);
    AlertSprite = std::make_unique<TSprite>(Osara->Provider);
    StatueSprite->SetPriority(5);
    AlertSprite->SetPriority(5);
    if (Osara->Screen) {
      Osara->Screen->AddItem(StatueSprite.get());
      Osara->Screen->AddItem(AlertSprite.get());
    }
  }
  SetVisible(1);
  TPoint p;
  GetSpritePos(p);
  StatueSprite->SetChip(ChipOf(Chips, "statue"));
  StatueSprite->LoopMode = lmOnce;
  StatueSprite->SetVisible(1);
  StatueSprite->SetX(p.X);
  StatueSprite->SetY(p.Y);
  AlertSprite->SetChip(ChipOf(Chips, "alert2"));
  AlertSprite->LoopMode = lmLoop;
  // The alert stays hidden, 18 pixels above the statue, until gmAlarm shows it.
  AlertSprite->SetVisible(0);
  AlertSprite->SetX(p.X - 1);
  AlertSprite->SetY(p.Y - 18);
}

void TGolem::CreateBreaker() {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  if (!scene || !scene->GetBoard()) return;
  auto made = std::make_unique<TSpriteBreaker>();
  TSpriteBreaker* raw = made.get();
  scene->AddActor(std::move(made));
  // The scene owns the breaker after the move, so the golem keeps only a handle to it.
  Breaker = TDangoHandle<TSpriteBreaker>(raw);
}

void TGolem::KillBreaker() {
  if (TSpriteBreaker* b = Breaker.Get()) b->Kill();
  Breaker = {};
}

void TGolem::StageEnd() {
  if (Osara) Osara->ReleaseChips("boss1.spr");
  TCustomEnemy::StageEnd();
  KillBreaker();
}

void TGolem::LoadStageSounds() {
  if (!Osara || !Osara->QD) return;
  TZaruVU& qd = *Osara->QD;
  struct Entry {
    const char* Name;
    int Copies;
  };
  // "snd001" is the sound of the crow's pot.
  static constexpr Entry kSounds[] = {{"snd010", 2}, {"snd012", 1}, {"snd011", 1}, {"snd002", 1},
                                      {"snd005", 2}, {"snd006", 2}, {"snd007", 2}, {"snd004", 1},
                                      {"snd003", 1}, {"snd001", 2}};
  for (const Entry& e : kSounds)
    qd.LoadSound(e.Name, platform::JoinPath(Osara->SoundDir, std::string(e.Name) + ".wav"), e.Copies, 0, "STAGE");
}

// ------------------------------------------------------------ speeds and drawing

void TGolem::SetGolemSpeeds() {
  // The larger steps also come more often: 5 pixels sideways with a delay of 10 ticks, against 4
  // pixels with a delay of 15.
  if (Enraged == 1) {
    StepX = 5.0;
    StepY = 4.0;
    StepDelay = 10;
  } else {
    StepX = 4.0;
    StepY = 3.0;
    StepDelay = 15;
  }
  StepWait = 5;
}

void TGolem::SetVelocityByDir(uint8_t D) {
  switch (D) {
    case dirLeft: SpeedX = -StepX; SpeedY = 0; break;
    case dirRight: SpeedX = StepX; SpeedY = 0; break;
    case dirUp: SpeedX = 0; SpeedY = -StepY; break;
    case dirDown: SpeedX = 0; SpeedY = StepY; break;
    case dirUpLeft: SpeedX = -StepX; SpeedY = -StepY; break;
    case dirUpRight: SpeedX = StepX; SpeedY = -StepY; break;
    case dirDownLeft: SpeedX = -StepX; SpeedY = StepY; break;
    case dirDownRight: SpeedX = StepX; SpeedY = StepY; break;
    default: break;
  }
}

// The double remainder keeps the index inside the table even for a negative BobIndex: -1 picks the
// last entry. Table values are used one lower.
void TGolem::ApplyBob() {
  ArcOffset.dy = BobTable[((BobIndex % kBobCount) + kBobCount) % kBobCount] - 1;
}

void TGolem::BobStep() {
  ++BobTick;
  if (BobTick < 4) return;
  BobTick = 0;
  ++BobIndex;
  if (BobIndex > kBobCount - 1) BobIndex = 0;
}

void TGolem::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX) + 1);
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TGolem::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TGolem::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (StatueSprite) StatueSprite->SetPriority(Z);
  // The shadow keeps priority 500 whatever Z is; setting it after the base call makes this value
  // the one that stays.
  if (ShadowSprite) ShadowSprite->SetPriority(500);
}

// Leaves out the bob and shake offsets, so the drawn wobble does not move the point used for
// contacts.
void TGolem::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

// ------------------------------------------------------------ contacts

bool TGolem::Untouchable() const {
  return (GolemState >= gmHit && GolemState <= 3) || (GolemState >= gmStatue && GolemState <= gmDead);
}

// While the golem is held, shaking from a hit or crumbled it touches nothing, so a ball cannot
// strike again until the shake is over.
int TGolem::HitTest(TMover* Other, int& Key) {
  if (Key != hgEnemy && Key != qkObstacle && Key != qkPlayerBody) return -1;
  if (Hold == 1 || GolemState == gmHitShake || Crumbled == 1) return -1;
  return EnemyHitTest(Other, Key, true, true, true, kGolemRadius);
}

bool TGolem::HandleMessage(int Code) {
  // Sets a flag; true when it changed.
  const auto set = [](uint8_t& Flag, uint8_t Value) {
    const bool changed = Flag != Value;
    Flag = Value;
    return changed;
  };
  switch (Code) {
    case msgPlayerContact: return !Untouchable();
    // The message counts as handled either way; HitReaction tells the sender whether the ball was
    // blocked or the golem took it. An attack in progress is dropped, because the shake leads back
    // to gmIdle.
    case msgBallHit:
      if (Untouchable()) {
        HitReaction = hrBlocked;
      } else {
        HitReaction = hrSurvived;
        GolemState = gmHit;
        Hit();
      }
      return true;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    case msgGolemEnrage: {
      const bool changed = set(Enraged, 1);
      // Takes effect at once on StepDelay and StepWait, but SpeedX and SpeedY follow only at the
      // next SetVelocityByDir, at a bounce or in gmStartStomp.
      SetGolemSpeeds();
      return changed;
    }
    // Clears only the flag; the slower values return when gmStartStomp next calls SetGolemSpeeds.
    case msgGolemCalm: return set(Enraged, 0);
    case msgGolemHold: return set(Hold, 1);
    case msgGolemRelease: return set(Hold, 0);
    case msgGolemStatueOn: return set(Statue, 1);
    case msgGolemStatueOff: return set(Statue, 0);
    case msgGolemAttackOn: return set(NoAttack, 0);
    case msgGolemAttackOff: return set(NoAttack, 1);
    case msgWakeGolem: GolemState = gmAlarm; return true;
    default: return false;
  }
}

void TGolem::Broadcast(int Code) {
  if (!Osara) return;
  int index = 0;
  Osara->Broadcast(Code, index);
}

void TGolem::Shake(int32_t Cycles) {
  if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->StartShake(Cycles);
}

// ------------------------------------------------------------ the states

void TGolem::Tick() {
  if (!Active) return;
  RunState();
}

// Handles one state per tick, except where a case calls RunState again to begin the next state
// without losing a frame. Such a case must change GolemState first, or the recursion would not
// end.
void TGolem::RunState() {
  switch (GolemState) {
    case gmIdle:
      UpdateSprites();
      if (Sprite) Sprite->Animate();
      ApplyBob();
      BobStep();
      GolemState = gmStartStomp;
      return;
    case gmHit: Hit(); return;
    case gmHitShake: HitShakeStep(); return;
    case gmStartStomp:
      SetGolemSpeeds();
      SetVelocityByDir(Direction);
      SetFrames("golem1", lmLoop);
      GolemState = gmStomp;
      return;
    case gmStomp: GolemStep(); return;
    case gmAttack:
      SetFrames("golemattack1", lmOnce);
      GolemState = gmAttackWindup;
      PlaySound("snd011");
      return;
    case gmAttackWindup:
      if (Sprite) {
        Sprite->Animate();
        // The second step plays the windup at double speed, so an enraged golem fires in about
        // half the time.
        if (Enraged == 1) Sprite->Animate();
      }
      if (Ended(Sprite.get())) GolemState = gmFire;
      return;
    case gmFire:
      FireWaveFan();
      SetFrames("gs_shotend", lmOnce);
      GolemState = gmFireEnd;
      Shake(5);
      return;
    case gmFireEnd:
      if (Sprite) Sprite->Animate();
      if (Ended(Sprite.get())) {
        GolemState = gmResume;
        RunState();
      }
      return;
    case gmResume: GolemState = gmStartStomp; return;
    case gmStatue: return;
    case gmWake:
      GolemState = gmWaking;
      WakeCountdown = kWakeFrames;
      // The golem's cells become walkable ground.
      if (Board) {
        Board->SetGroundCellName({Cell.X - 1, Cell.Y}, "GR");
        Board->SetGroundCellName(Cell, "GR");
        Board->SetGroundCellName({Cell.X + 1, Cell.Y}, "GR");
      }
      return;
    case gmWaking:
      --WakeCountdown;
      if (WakeCountdown < 1) {
        SetVisible(1);
        GolemState = gmIdle;
        Broadcast(msgGolemReady);
      }
      return;
    case gmAlarm:
      if (Osara && Osara->QD) Osara->QD->StopAll();
      if (AlertSprite) {
        AlertSprite->SetVisible(1);
        AlertSprite->ResetAnimation();
      }
      GolemState = gmRumble;
      CrumbleTimer = kRumbleFrames;
      // The first rumble step runs in the same tick, so CrumbleTimer already stands at 119 when
      // this tick ends.
      RunState();
      return;
    case gmRumble:
      if (AlertSprite) AlertSprite->Animate();
      --CrumbleTimer;
      // The first 40 ticks are quiet: CrumbleTimer has to fall from 120 below 80 before each tick
      // has a chance to shake the picture.
      if (CrumbleTimer < 80 && Random(100) < 10) {
        Shake(2);
        PlaySound("snd005");
      }
      if (CrumbleTimer < 1) {
        if (AlertSprite) AlertSprite->SetVisible(0);
        StartCrumble(StatueSprite.get());
        GolemState = gmStatueCrumble;
      }
      return;
    case gmStatueCrumble:
      if (Random(100) < 10) {
        PlaySound("snd005");
        Shake(2);
      }
      if (Random(100) < 20) PlaySound("snd006");
      // The breaker was started when gmRumble ended; the statue sprite stays in place until it
      // reports done.
      if (BreakerDone()) GolemState = gmStatueGone;
      return;
    case gmStatueGone:
      if (StatueSprite) StatueSprite->SetVisible(0);
      GolemState = gmWake;
      RunState();
      return;
    case gmDying:
      // The offsets left from the shake are cleared so the golem crumbles at its true position.
      ArcOffset = {};
      BounceOffset = {};
      UpdateSprites();
      SetFrames("golem_dmg", lmLoop);
      ShadowFade = 40.0;
      CrumbleTimer = kDyingFrames;
      RumbleTimer = 0;
      GolemState = gmDyingWait;
      RunState();
      return;
    case gmDyingWait:
      if (Random(100) < 10) Shake(2);
      --CrumbleTimer;
      if (CrumbleTimer < 1) {
        StartCrumble(Sprite.get());
        GolemState = gmCrumbling;
      }
      return;
    case gmCrumbling: {
      if (Random(100) < 10) {
        Shake(2);
        PlaySound("snd005");
      }
      --RumbleTimer;
      // Once the sound has played, at least 10 ticks pass before it can play again; RumbleTimer
      // starts at 0, so the first one need not wait.
      if (RumbleTimer < 1 && Random(100) < 20) {
        PlaySound("snd007");
        RumbleTimer = 10;
      }
      // From 40 at 0.1 a tick the shadow needs about 400 ticks to vanish; the clamp keeps a
      // negative value from reaching SetAlpha if the breaker takes longer.
      ShadowFade -= 0.1;
      if (ShadowFade < 0) ShadowFade = 0;
      if (ShadowSprite) ShadowSprite->SetAlpha(RoundInt(ShadowFade));
      if (BreakerDone()) {
        GolemState = gmDead;
        TPoint h;
        GetHitPosition(h);
        if (Osara) Osara->RequestEffect(fxDefeatRing, h, h.X, h.Y);
        // From here on HitTest answers -1, so the remains can no longer be touched.
        Crumbled = 1;
      }
      return;
    }
    case gmDead: return;
    default: return;
  }
}

// Without a breaker or a target nothing starts; with no breaker, BreakerDone answers true and the
// waiting state moves on.
void TGolem::StartCrumble(TSprite* Target) {
  TSpriteBreaker* b = Breaker.Get();
  if (!b || !Target) return;
  b->StartBreak("breakmap.spr", "large", Target, 30);
  b->ActivateBreak();
}

// A golem without its breaker would wait for ever: it counts as done.
bool TGolem::BreakerDone() const {
  const TSpriteBreaker* b = Breaker.Get();
  return !b || b->Done == 1;
}

// ------------------------------------------------------------ stomping

void TGolem::GolemStep() {
  if (StepWait > 0) {
    --StepWait;
  } else if (Bounced == 1 && Hold == 1) {
  } else if (AttackWait > 0 && --AttackWait >= 1) {
  } else {
    StepWait = StepDelay;
    X += SpeedX;
    // Putting X back on the edge before turning matters: an overshoot left in place could meet the
    // test again on the next step and turn the golem back.
    if (X <= MoveBoxLeft) {
      X = MoveBoxLeft;
      Direction = MirrorDirH(Direction);
      SetVelocityByDir(Direction);
      BounceNotify();
    } else if (X >= MoveBoxRight) {
      X = MoveBoxRight;
      Direction = MirrorDirH(Direction);
      SetVelocityByDir(Direction);
      BounceNotify();
    }
    Y += SpeedY;
    if (Y <= MoveBoxTop) {
      Y = MoveBoxTop;
      Direction = MirrorDirV(Direction);
      SetVelocityByDir(Direction);
    } else if (Y >= MoveBoxBottom) {
      Y = MoveBoxBottom;
      Direction = MirrorDirV(Direction);
      SetVelocityByDir(Direction);
      BounceNotify();
    }
    if (Sprite) Sprite->StepFrame();
    PlaySound("snd010");
    // The sprite advances one frame per stomp, so an attack is considered only once per round of
    // the stomp animation.
    if (Ended(Sprite.get())) {
      if (Sprite) Sprite->ResetAnimation();
      ++CycleCount;
      if (CycleCount >= 1) {
        CycleCount = 0;
        int chance;
        if (Enraged == 1) {
          AttackWait = 5;
          chance = 40;
        } else {
          AttackWait = 7;
          chance = 50;
        }
        // The chance is in percent, 40 when enraged and 50 otherwise. If no attack follows,
        // AttackWait stays set and lengthens the pause before the next stomp.
        const bool attack = Random(100) < chance && Hold == 0 && NoAttack == 0;
        if (attack && EnoughShots()) {
          AttackWait = 0;
          GolemState = gmAttack;
        }
      }
    }
  }
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
}

void TGolem::BounceNotify() {
  Bounced = 1;
  Broadcast(msgGolemBounce);
}

// An attack needs kShotCount idle waves, so a new fan is held back while waves of the last one are
// still out.
bool TGolem::EnoughShots() {
  if (!Board) return false;
  int free = 0;
  for (int i = 0; i < Board->MoverCount(); ++i)
    if (Board->GetMover(i)->HandleMessage(msgIsFreeGolemShot)) ++free;
  return free >= kShotCount;
}

TGolemShot* TGolem::FindFreeShot() {
  if (!Board) return nullptr;
  // Resumes where the last call stopped, so one fan goes over the board a single time; FireWaveFan
  // sets the index back to 0 before its first search.
  for (; ShotSearchIndex < Board->MoverCount(); ++ShotSearchIndex) {
    TMover* m = Board->GetMover(ShotSearchIndex);
    if (!m->HandleMessage(msgIsFreeGolemShot)) continue;
    if (auto* shot = dynamic_cast<TGolemShot*>(m)) {
      ++ShotSearchIndex;
      return shot;
    }
  }
  return nullptr;
}

void TGolem::FireWaveFan() {
  const int32_t ox = RoundInt(X) + 8, oy = RoundInt(Y) + 8;
  ShotSearchIndex = 0;
  for (int i = 0; i < kFanCount; ++i) {
    TGolemShot* shot = FindFreeShot();
    // No idle wave left: the rest of the fan is not fired.
    if (!shot) break;
    // The fan opens from the right towards the bottom, in radians. When enraged, waves lie 0.448
    // apart and i = 2 points at 0.896; otherwise they start at -0.2 and i = 2 points at -0.2 +
    // 0.55 = 0.35.
    if (Enraged == 1) shot->LaunchGolemShot(0, ox, oy, i * 0.448, kWaveSpeed, 55);
    else shot->LaunchGolemShot(0, ox, oy, -0.2 + i * 0.275, kWaveSpeed, 50);
  }
  PlaySound("snd012");
}

// ------------------------------------------------------------ hits

void TGolem::Hit() {
  if (Statue == 0) SetFrames("golem_dmg", lmLoop);
  else SetFrames("golem1", lmOnce);
  GolemState = gmHitShake;
  BounceOffset = {};
  ShakePhase = 0;
  Dying = 1;
  if (Statue == 0) --Health;
  if (Health < 1) {
    if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyDefeated(*this);
    if (OwnerRoster) OwnerRoster->EnemyDefeated();
    // Everything is silenced before the defeat sound starts, or that sound would be cut off as
    // well.
    if (Osara && Osara->QD) Osara->QD->StopAll();
    PlaySound("snd002");
  } else {
    PlaySound(Statue == 1 ? "snd003" : "snd004");
  }
  ShakeCycles = Statue == 1 ? 1 : 2;
  // Shows the first shake offset in the frame of the hit instead of waiting for the next tick.
  HitShakeStep();
}

// Each call shows one of eight offsets, so a cycle takes 8 calls: 8 in all while Statue is 1, and
// 16 with the wider offsets otherwise.
void TGolem::HitShakeStep() {
  if (Sprite) Sprite->Animate();
  const double a = Statue == 1 ? 0 : 2, b = Statue == 1 ? 1 : 3;
  const TVec2 offsets[8] = {{-a, -b}, {0, 0}, {a, 1}, {-a, 0}, {0, -b}, {a, 0}, {a, 1}, {0, 0}};
  BounceOffset = offsets[ShakePhase < 0 ? 0 : ShakePhase > 7 ? 7 : ShakePhase];
  UpdateSprites();
  ++ShakePhase;
  if (ShakePhase <= 7) return;
  --ShakeCycles;
  if (ShakeCycles >= 1) {
    ShakePhase = 0;
    return;
  }
  Dying = 0;
  // The choice waits for the end of the shake, so a golem without health still shakes in full
  // before gmDying begins.
  GolemState = Health < 1 ? gmDying : gmIdle;
}
