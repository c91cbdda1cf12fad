// The mole-wave controller and its script interpreter.
#include "enemies/MoguraBrimbles.h"

#include <memory>
#include <string>

#include "enemies/GeltoEnemies.h"
#include "enemies/Moguras.h"
#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoOsara.h"
#include "sound_input/ZaruVU.h"

namespace {

// Frames between the trigger and the start of the script, for script kinds 0 and 1.
constexpr int32_t kCountdownA = 60;
constexpr int32_t kCountdownB = 6;
// Compared after the countdown has been lowered, so it must be below both starting values. Script
// B counts from 6 and therefore starts the music on its first countdown tick, script A on its
// 55th.
constexpr int32_t kBossMusicAt = 5;
// A frame of the script ends after this many commands even when none of
// them yielded: a loop without a yielding command would never end the
// frame. No script that yields in every loop comes near it.
constexpr int kCommandsPerFrame = TMoguraBrimbleOwner::kCommands;
// The last command index the interpreter executes (a command at 120 never runs).
constexpr int32_t kLastRunnable = 119;

}  // namespace

TMoguraBrimbleOwner::TMoguraBrimbleOwner() : TSquadOwner(otMoguraBrimble) {}

void TMoguraBrimbleOwner::Added() {
  TSquadOwner::Added();
  ScriptKind = 0;
}

bool TMoguraBrimbleOwner::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                            const std::string& ParamB) {
  if (!PlaceOwner(Col, Row, true)) return false;
  // BuildScript picks the script by this value, so the placement has to come before StageStart.
  ScriptKind = ParamB == "second" ? 1 : 0;
  return true;
}

bool TMoguraBrimbleOwner::HandleMessage(int Code) {
  switch (Code) {
    case msgBossTrigger:
      // A trigger counts only while the controller waits and the game is not over. During the
      // countdown or the script it is refused, so it cannot restart them.
      if (State == moWaiting && OwnerRoster && OwnerRoster->GameOver == 0) {
        State = moTriggered;
        return true;
      }
      return false;
    case msgLoadStageSounds: return true;
    case msgAllDefeated:
      // Notes that the music has been dealt with, so neither the stop label nor the last kill
      // silences the sounds afterwards. The message is still answered with false.
      MusicStopped = 1;
      return false;
    default: return false;
  }
}

void TMoguraBrimbleOwner::StageStart() {
  Activate();
  Placed = 0;
  State = moWaiting;
  MusicStopped = 0;
  SetVisible(0);
  // Drops the pointers of an earlier stage. Without a roster the slots stay null, which the loops
  // over the pools allow for.
  Walkers.fill(nullptr);
  Moles.fill(nullptr);
  if (OwnerRoster) {
    for (int i = 0; i < kPool; ++i) {
      TMoguraBrimble* w = OwnerRoster->AddPooledMember<TMoguraBrimble>();
      Walkers[static_cast<size_t>(i)] = w;
      w->Controller = this;
      w->PlaceAtWithParams(HomeCell.X, HomeCell.Y, "", std::to_string(i));
    }
    for (TMoguraBrimble* w : Walkers) w->StageStart();
    for (int i = 0; i < kPool; ++i) {
      TMogura* m = OwnerRoster->AddPooledMember<TMogura>();
      Moles[static_cast<size_t>(i)] = m;
      m->SetOwned();
    }
    for (TMogura* m : Moles) m->StageStart();
  }
  // Comes last because script B sends the boss trigger from there, and the handler accepts that
  // only once State is moWaiting.
  BuildScript();
}

// ------------------------------------------------------------ the frame

void TMoguraBrimbleOwner::Tick() {
  if (!Active) return;
  switch (State) {
    case moTriggered:
      State = moCountdown;
      Countdown = ScriptKind == 1 ? kCountdownB : kCountdownA;
      break;
    case moCountdown:
      --Countdown;
      if (Countdown == kBossMusicAt)
        if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->PlayBossBgm();
      if (Countdown < 1) {
        SetVisible(1);
        StartScript();
      }
      break;
    case moRunning: RunScript(); break;
    default: break;
  }
}

// Resets the counters but not PC, which ClearCommands has already set to 0. A kill target of -1
// means that there is none.
void TMoguraBrimbleOwner::StartScript() {
  Yield = 0;
  Halted = 0;
  WaitCounter = 0;
  SpawnCount = 0;
  SpawnCount2 = 0;
  Hits = 0;
  Kills = 0;
  KillTarget = -1;
  MaxActive = kPool;
  State = moRunning;
}

// Runs commands until one yields, so several can share a frame: two spawn commands in a row send
// out two walkers at once. Leaving the table or reaching an unused command ends the script.
void TMoguraBrimbleOwner::RunScript() {
  if (Halted == 1) return;
  int executed = 0;
  do {
    if (PC < 0 || PC > kLastRunnable || Commands[static_cast<size_t>(PC)].Valid == 0) {
      Halted = 1;
      break;
    }
    Yield = 0;
    Execute(Commands[static_cast<size_t>(PC)]);
    if (Halted == 1) break;
  } while (Yield != 1 && ++executed < kCommandsPerFrame);
  if (Halted == 1) FinishScript();
}

// ResolveLabels leaves -1 where a command names no target or an unknown one; such a jump goes on
// to the next command.
void TMoguraBrimbleOwner::Jump(int32_t I) { PC = I == -1 ? PC + 1 : I; }

void TMoguraBrimbleOwner::Execute(MoguraBrimbleCommandRec& C) {
  switch (C.Opcode) {
    case mcWait:
      Yield = 1;
      // Holds the script for Param + 1 frames. With 3, three frames raise the counter and the
      // fourth clears it and jumps; the next command runs in the frame after that.
      if (WaitCounter < C.Param) {
        ++WaitCounter;
      } else {
        WaitCounter = 0;
        Jump(C.TargetIndex);
      }
      break;
    case mcJumpIfIdleAlt:
    case mcJumpIfIdle:
      Yield = 1;
      if (Idle()) Jump(C.TargetIndex);
      else ++PC;
      break;
    case mcIfHitsBelow:
      Yield = 1;
      // Below the limit the script goes on with the next command, otherwise it jumps. With Param
      // 5, four hits fall through and the fifth takes the jump. The two spawn tests below work the
      // same way.
      if (Hits < C.Param) ++PC;
      else Jump(C.TargetIndex);
      break;
    case mcSetKillTarget:
      Yield = 1;
      KillTarget = C.Param;
      ++PC;
      break;
    case mcIfSpawnedBelow:
      Yield = 1;
      if (SpawnCount < C.Param) ++PC;
      else Jump(C.TargetIndex);
      break;
    case mcIfSpawned2Below:
      Yield = 1;
      if (SpawnCount2 < C.Param) ++PC;
      else Jump(C.TargetIndex);
      break;
    case mcJumpIfNoneActive:
      Yield = 1;
      if (CountActiveWalkers() == 0) Jump(C.TargetIndex);
      else ++PC;
      break;
    case mcRandomJump:
      Yield = 1;
      if (Random(100) < C.Param) Jump(C.TargetIndex);
      else ++PC;
      break;
    case mcGoto: Jump(C.TargetIndex); break;
    case mcLabel:
      // Passing this label again does nothing more, since the flag lets the sounds be stopped once
      // only.
      if (C.Label == "@StopBgm" && MusicStopped == 0) {
        MusicStopped = 1;
        StopSoundsForGood();
      }
      ++PC;
      break;
    case mcSpawnLooping:
    case mcSpawn: SpawnWalker(); break;
    case mcSetMaxActive:
      Yield = 1;
      MaxActive = C.Param;
      ++PC;
      break;
    case mcResetSpawned:
      SpawnCount = 0;
      ++PC;
      break;
    case mcResetSpawned2:
      SpawnCount2 = 0;
      ++PC;
      break;
    case mcResetHits:
      Hits = 0;
      ++PC;
      break;
    case mcResetKills:
      Kills = 0;
      ++PC;
      break;
    case mcHalt:
      // The script stays on this command for good.
      Yield = 1;
      break;
    default:
      // Opcode 14 and anything above 19 mean nothing: the script ends here
      // (it would otherwise stand on the command without ending the frame).
      Halted = 1;
      break;
  }
}

// Counts by visibility, not by state, so a defeated walker takes up room until its fall is over.
int32_t TMoguraBrimbleOwner::CountActiveWalkers() const {
  int32_t n = 0;
  for (const TMoguraBrimble* w : Walkers)
    if (w && w->Visible == 1) ++n;
  return n;
}

// Sends out at most one walker. When there is no room or no pooled walker the command is passed
// over, not kept for later, and the spawn counters stay as they are.
void TMoguraBrimbleOwner::SpawnWalker() {
  const int32_t active = CountActiveWalkers();
  int32_t room = MaxActive - active;
  // Never more walkers out than kills still needed.
  if (KillTarget >= 1 && KillTarget - Kills - active <= 0) room = 0;
  if (room >= 1) {
    for (TMoguraBrimble* w : Walkers) {
      if (!w || w->State != mwPooled) continue;
      // The walker reads its path from the command at PC, so this must happen before PC moves on.
      w->StartWalker(PC);
      ++SpawnCount;
      ++SpawnCount2;
      break;
    }
  }
  ++PC;
}

// Called by a walker at the start of its fall. Hits and Kills rise together but are reset by
// separate commands, so a script can count a section's hits without losing its progress toward the
// kill target.
void TMoguraBrimbleOwner::RegisterWalkerKill() {
  ++Hits;
  ++Kills;
  if (KillTarget != -1 && Kills >= KillTarget) {
    // Tested before MusicStopped is set below, otherwise script B would never silence the sounds
    // here.
    if (ScriptKind == 1 && MusicStopped == 0) StopSoundsForGood();
    MusicStopped = 1;
    if (OwnerRoster) OwnerRoster->SetNoEnemiesLeft();
  }
}

// Reached when the script runs out or meets an unknown opcode; a script standing on its halt
// command does not come here. The roster is told without waiting for walkers that are still out.
void TMoguraBrimbleOwner::FinishScript() {
  MusicStopped = 1;
  if (OwnerRoster) OwnerRoster->SetNoEnemiesLeft();
  State = moWaiting;
}

void TMoguraBrimbleOwner::StopSoundsForGood() {
  // The stage-clear handling leaves the sounds alone from now on.
  if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->KeepSounds();
  if (Osara && Osara->QD) Osara->QD->StopAll();
}

// The mole comes up beside the thrower: from cell (7, 5) with no offset and side left, that is (6,
// 5). The first pooled mole that accepts the spot is used, and false means that none did.
bool TMoguraBrimbleOwner::ThrowMole(const TPoint& C, uint8_t Side, double Speed, int32_t Distance,
                                    const TPoint& Offset) {
  TPoint e{C.X + Offset.X, C.Y + Offset.Y};
  if (Side == dirLeft) e.X -= 1;
  else if (Side == dirRight) e.X += 1;
  for (TMogura* m : Moles)
    if (m && m->EmergeAt(e, Side, Speed, Distance)) return true;
  return false;
}

void TMoguraBrimbleOwner::Send(int Code) {
  if (!Osara) return;
  int index = 0;
  Osara->Broadcast(Code, index);
}

// ------------------------------------------------------------ building

void TMoguraBrimbleOwner::ClearCommands() {
  // Valid is what marks a slot as unused; other fields keep old values until AddCommand fills
  // them. The labels must be emptied, since ResolveLabels searches unused slots too.
  for (MoguraBrimbleCommandRec& c : Commands) {
    c.Valid = 0;
    c.Param = 0;
    c.TargetLabel.clear();
    c.Label.clear();
    for (MoguraBrimblePos& s : c.Steps) {
      s.Valid = 0;
      s.Label.clear();
    }
  }
  PC = 0;
  CommandCount = 0;
}

// Fills the next free slot and reports false when the table is full. Every step is emptied first,
// so a reused slot cannot show a walker remnants of an older path.
bool TMoguraBrimbleOwner::AddCommand(uint8_t Opcode, int32_t Param, const std::string& Target) {
  if (CommandCount < 0 || CommandCount >= kCommands) return false;
  MoguraBrimbleCommandRec& c = Commands[static_cast<size_t>(CommandCount)];
  c.Opcode = Opcode;
  c.Steps.fill(EmptyPos());
  c.RestartStep = 0;
  c.Param = Param;
  c.TargetLabel = Target;
  c.TargetIndex = 0;
  c.Label.clear();
  c.Valid = 1;
  ++CommandCount;
  return true;
}

// A label takes up a slot of its own. A jump lands on it, and it passes on to the following
// command in the same frame.
bool TMoguraBrimbleOwner::AddLabel(const std::string& Name) {
  if (!AddCommand(mcLabel, 0, "")) return false;
  Commands[static_cast<size_t>(CommandCount - 1)].Label = Name;
  return true;
}

bool TMoguraBrimbleOwner::AddLoopPath(const std::vector<MoguraBrimblePos>& Steps, int32_t Restart) {
  return AddSpawn(mcSpawnLooping, Steps, Restart);
}

bool TMoguraBrimbleOwner::AddSpawn(uint8_t Opcode, const std::vector<MoguraBrimblePos>& Steps, int32_t Restart) {
  if (!AddCommand(Opcode, 0, "")) return false;
  MoguraBrimbleCommandRec& c = Commands[static_cast<size_t>(CommandCount - 1)];
  c.RestartStep = Restart;
  // Steps beyond the command's capacity are dropped. The slots after the last given step stay
  // empty, and that is how a walker finds the end of its path.
  for (size_t i = 0; i < Steps.size() && i < c.Steps.size(); ++i) c.Steps[i] = Steps[i];
  return true;
}

MoguraBrimblePos TMoguraBrimbleOwner::MakePos(const TPoint& Cell, uint8_t Dir, double Speed, int32_t Wait,
                                              uint8_t Act, uint8_t Side, double MoleSpeed, int32_t MoleDistance,
                                              const TPoint& Offset, int32_t Interval, int32_t Chance,
                                              const std::string& Label) {
  MoguraBrimblePos p;
  p.Cell = Cell;
  p.Dir = Dir;
  p.Speed = Speed;
  p.Wait = Wait;
  p.Act = Act;
  p.Side = Side;
  p.Offset = Offset;
  p.MoleSpeed = static_cast<float>(MoleSpeed);
  p.MoleDistance = MoleDistance;
  p.Interval = Interval;
  p.Chance = Chance;
  p.Label = Label;
  p.LabelIndex = 0;
  p.Valid = 1;
  return p;
}

// Turns label names into command indexes. It needs the complete table, because a jump may name a
// label further down.
void TMoguraBrimbleOwner::ResolveLabels() {
  auto find = [this](const std::string& Name, int32_t& Index) {
    for (int k = 0; k < kCommands; ++k)
      if (Commands[static_cast<size_t>(k)].Label == Name) Index = k;  // the last one wins
  };
  for (MoguraBrimbleCommandRec& c : Commands) c.TargetIndex = -1;
  for (MoguraBrimbleCommandRec& c : Commands) {
    if (c.Valid == 0) continue;
    // An empty name must be skipped: it would match every command without a label, and the jump
    // would go to the last of them.
    if (!c.TargetLabel.empty()) find(c.TargetLabel, c.TargetIndex);
    for (MoguraBrimblePos& s : c.Steps)
      if (!s.Label.empty()) find(s.Label, s.LabelIndex);
  }
}

// The order is fixed: the old table is emptied, the text appended, and only then are the labels
// resolved.
void TMoguraBrimbleOwner::BuildScript() {
  Send(msgSlowMoles);
  ClearCommands();
  AppendScriptText(ScriptText(ScriptKind));
  ResolveLabels();
  if (ScriptKind == 1 && OwnerRoster && OwnerRoster->GameOver == 0) {
    // Script B starts on its own, right after the stage has loaded.
    Send(msgBossTrigger);
    OwnerRoster->MarkBossTriggerSent();
    OwnerRoster->MarkLastOneSent();
  }
}
