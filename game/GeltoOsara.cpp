/*
 * Drives the whole game from request flags. Scenes, broadcasts and stage changes raise a flag, and
 * GameTick serves it at the start of a later tick, before the object pass, so that stages are not
 * swapped while the objects are being walked. EnterStage opens the intro card or diverts to a
 * special request, LoadStage builds the stage and sets Playing, and EndPlay clears it away and
 * runs a nested tick to free the dead objects. The object list owns actors and scenes; the
 * pointers kept here and in the board only borrow them.
 */
#include "game/GeltoOsara.h"

#include <array>
#include <exception>
#include <stdexcept>

#include "framework/SceneProtocol.h"
#include "framework/Scores.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoEvents.h"
#include "game/Hamons.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "game/StageRoster.h"
#include "platform/Clock.h"
#include "platform/Font.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int kPlayfieldWidth = 156;
constexpr int kPlayfieldHeight = 120;
constexpr int32_t kBoardOrigin = -24;
constexpr int kSmallBalls = 7;
constexpr int kRankingRecords = 12;

struct PermanentSound {
  const char* name;
  const char* file;
  int copies;
};

// The first column is the key a sound is played by, the second its file in SoundDir. These sounds
// are loaded without a group, so unloading "STAGE" or "BGM" between stages does not touch them.
constexpr PermanentSound kPermanentSounds[] = {
    {"jump", "pibu.wav", 2},           {"step", "step.wav", 2},
    {"landing", "landing.wav", 1},     {"geltohit", "geltohit.wav", 1},
    {"dead", "dead.wav", 1},           {"return", "return.wav", 1},
    {"getchibidama", "getchibi.wav", 1}, {"entertama", "entertama.wav", 1},
    {"push", "push.wav", 1},           {"pushtama", "pushtama.wav", 1},
    {"smashtama", "smash.wav", 1},     {"fairly1", "fairly1.wav", 1},
    {"fairly2", "fairly2.wav", 1},     {"fairly3", "fairly3.wav", 1},
    {"block", "block.wav", 1},         {"clear", "clear.wav", 1},
    {"gameover1", "gameover1.wav", 1}, {"gameover2", "gameover2.wav", 1},
    {"continue", "continue.wav", 1},   {"clearresult", "clearresult.wav", 1},
    {"enemybonus", "enemybonus.wav", 1}, {"missionbonus", "missionbonus.wav", 1},
    {"chargescore", "chargescore.wav", 1}, {"rankin", "rankin.wav", 1},
    {"enemydamaged", "enemydamaged.wav", 1}, {"enemyhit", "enemyhit.wav", 1},
};

constexpr const char* kMusicGroup = "BGM";
constexpr int kMusicVolume = -200;

std::unique_ptr<TBgMap> NewLayer(const TSpriteProvider* Provider) {
  return std::make_unique<TBgMap>(Provider, 12, 12, 30, 30);
}

void SetLayerVisible(TBgMap* Layer, bool Visible) {
  if (Layer) Layer->Visible = Visible ? 1 : 0;
}

}  // namespace

// ------------------------------------------------------------ construction

TGeltoOsara::TGeltoOsara(const BasicGameDeviceSet& DeviceSet, const TGeltoCast& Cast)
    : TOsara(DeviceSet), MapChecks(ShippedMapChecks()), FCast(Cast) {
  // Every picture and stage comes from the data folder: a start that cannot
  // read it ends here, saying which folder and why, and not later with an
  // empty stage list.
  if (const std::string why = platform::UnreadableFolderReason(DataDir); !why.empty())
    throw std::runtime_error("the data folder \"" + DataDir + "\" cannot be read: " + why);
  // 1.
  if (Form) Form->SetCaption(kGeltoCaption);
  CardWaiting = 0;
  // 2.
  LoadColourStrip();
  ShakeCycles = -1;
  // 3.
  EnemyCounter = std::make_unique<TEnemyCounter>();
  // 4. Every later sprite and screen of the game goes onto the playfield.
  AppScreen = Screen;
  GameScreen = std::make_unique<TSpriteScreen>(Provider, kPlayfieldWidth, kPlayfieldHeight);
  if (AppScreen) {
    AppScreen->AddItem(GameScreen.get());
    GameScreen->CenterInParent();
  }
  GameScreen->SetPriority(0);
  GameScreen->NoClear = 0;
  GameScreen->BackColor = 0;
  // From here on Screen means the playfield, while AppScreen keeps the window's own screen. Pause
  // state and zoom are read from AppScreen.
  Screen = GameScreen.get();
  // 5.
  DefaultFontName.clear();
  CaptionFontName.clear();
  OtherFontName.clear();
  ClearLogoFontName.clear();
  CurrentStage = 0;
  // 6.
  StageList = BuildStageList(DataDir);
  // 7.
  WaterLayer = NewLayer(Provider);
  GroundLayer = NewLayer(Provider);
  ObjectLayer = NewLayer(Provider);
  MarkerLayer = NewLayer(Provider);
  const std::array<std::pair<TBgMap*, int32_t>, 4> layers = {{{WaterLayer.get(), 3000},
                                                              {GroundLayer.get(), 2000},
                                                              {ObjectLayer.get(), 1000},
                                                              {MarkerLayer.get(), 500}}};
  for (const auto& [layer, priority] : layers) {
    GameScreen->AddItem(layer);
    layer->SetPriority(priority);
    // LoadStage later shows only the water and ground layers. The object and marker layers are
    // read as data, for the player's start, the small balls and the big ball's start cells.
    layer->Visible = 0;
  }
  // 8.
  Playing = 0;
  ClearedProgress = -1;
  // 9.
  Board = std::make_unique<TGeltoBoard>();
  Board->WaterLayer = WaterLayer.get();
  Board->GroundLayer = GroundLayer.get();
  // The lotus layer is the ground layer itself, where LoadStageLayers also looks for the sinking
  // leaves.
  Board->LotusLayer = GroundLayer.get();
  Board->ObjectLayer = ObjectLayer.get();
  Board->MarkerLayer = MarkerLayer.get();
  Board->OriginX = kBoardOrigin;
  Board->OriginY = kBoardOrigin;
  for (const auto& [layer, priority] : layers) {
    // The layers get the same offset as the board, so that a cell and its place on the board stay
    // in step.
    layer->OffsetX = kBoardOrigin;
    layer->OffsetY = kBoardOrigin;
  }
  // 10.
  if (FCast.Player) {
    AddActor(FCast.Player());
    int index = 0;
    // Sent after the player has joined, because a command reaches only objects already in the
    // list.
    SendCommand(cmdSetPlayerCount, "3", index);
  }
  // 11.
  if (FCast.SmallBall)
    for (int i = 0; i < kSmallBalls; ++i) AddActor(FCast.SmallBall());
  // 12.
  std::unique_ptr<TGeltoEnemiesBase> roster =
      FCast.Enemies ? FCast.Enemies() : std::make_unique<TGeltoEnemiesBase>();
  Enemies = AddNew(std::move(roster));
  Enemies->Board = Board.get();
  Effects = AddNew(std::make_unique<THamons>());
  Effects->Board = Board.get();
  // 13.
  LoadPermanentSounds();
  // 14.
  MusicStarted = 0;
  MusicCountdown = 3;
  StageClearRequest = GameOverRequest = ContinueRequest = 0;
  // 15.
  TitleScene = AddFlowScene(FCast.Title);
  CardScene = AddFlowScene(FCast.Card);
  TallyScene = AddFlowScene(FCast.Tally);
  GameOverScene = AddFlowScene(FCast.GameOver);
  BannerScene = AddFlowScene(FCast.Banner);
  ResetScene = AddFlowScene(FCast.Reset);
  // 16. A file that exists but cannot be read leaves the blank table. Where
  // no regular file is, the default table is filled and saved; its save
  // leaves a FIFO or a device there as it is, and the game plays with the
  // table in memory.
  Ranking = std::make_unique<TScores>(kRankingRecords);
  if (!platform::FileExists(RankingPath())) ResetRanking();
  else Ranking->LoadFromFile(platform::ResolveFile(RankingPath()));
  // 17.
  Built = true;
  Tick();
}

// A missing maker, or one that returns null, gives a base scene whose StartScene and StopScene do
// nothing. The scene pointers are therefore set after construction, and GameTick can start them
// without a test.
TGeltoOsaraEvent* TGeltoOsara::AddFlowScene(const TGeltoCast::MakeEvent& Make) {
  std::unique_ptr<TGeltoOsaraEvent> scene = Make ? Make() : nullptr;
  if (!scene) scene = std::make_unique<TGeltoOsaraEvent>();
  return AddNew(std::move(scene));
}

void TGeltoOsara::LoadPermanentSounds() {
  if (!QD) return;
  for (const auto& s : kPermanentSounds)
    QD->LoadSoundNoGroup(s.name, platform::JoinPath(SoundDir, s.file), s.copies);
}

// ------------------------------------------------------------ destruction

void TGeltoOsara::Shutdown() {
  // The destructor calls this again, so a second call must do nothing.
  if (FShutDown) return;
  FShutDown = true;
  if (!Built) return;
  StopAllSounds();
  platform::SleepMs(300);
  // EndPlay sends messages and runs a nested tick, so it needs the roster, the effects, the board
  // and the playfield alive. That is why this happens before the destructor frees anything.
  if (Playing) EndPlay();
  StopFlowScenes();
}

TGeltoOsara::~TGeltoOsara() {
  Shutdown();
  if (Enemies) {
    // Enemies and effects release what they hold before they leave the list themselves. Their
    // pointers are cleared at once, as the objects behind them are gone.
    Enemies->ReleaseEnemies();
    RemoveDango(Enemies->ID);
    Enemies = nullptr;
  }
  if (Effects) {
    Effects->RemoveEffects();
    RemoveDango(Effects->ID);
    Effects = nullptr;
  }
  // The list owns the scenes, and the loop below kills them with everything else; no pointer to
  // them may outlive that.
  TitleScene = CardScene = TallyScene = GameOverScene = BannerScene = ResetScene = nullptr;
  for (int i = 0; i < DangoCount(); ++i) Dangos(i)->Kill();
  RemoveDead();
  // Whatever an object's destructor left behind goes now, while the board and
  // the tally still exist.
  FreeAll();
  // Screen still points at the playfield and is cleared before the playfield is freed.
  Screen = nullptr;
  GameScreen.reset();
  WaterLayer.reset();
  GroundLayer.reset();
  ObjectLayer.reset();
  MarkerLayer.reset();
  Board.reset();
  StageList.clear();
  Ranking.reset();
  // Actors report to the tally up to their last moment: it goes last.
  EnemyCounter.reset();
}

void TGeltoOsara::StopFlowScenes() {
  for (TGeltoOsaraEvent* scene :
       {TitleScene, CardScene, TallyScene, GameOverScene, BannerScene, ResetScene})
    if (scene) scene->StopScene();
}

void TGeltoOsara::StopAllSounds() {
  if (QD) QD->StopAll();
}

// ------------------------------------------------------------ the tick

void TGeltoOsara::Tick() {
  GameTick();
  ServeMapCheckFailure();
}

void TGeltoOsara::ServeMapCheckFailure() {
  // The fatal exit comes after the object pass, never inside it.
  if (!MapCheckFailed || FFatalShown) return;
  // Set before the call, so that a tick running during the fatal exit does not open it a second
  // time.
  FFatalShown = true;
  if (Form) Form->FatalErrorExit(MapCheckFailure);
}

void TGeltoOsara::GameTick() {
  // 1. Nothing moves while the intro card's time runs.
  if (CardWaiting == 1) {
    if (!platform::DeadlineReached(platform::NowMs32(), CardDeadline)) return;
    CardWaiting = 0;
    if (CardScene) CardScene->StopScene();
    GameScreen->Unfreeze();
  }
  // 2. At most one request a tick; only the stage clear lets the tick go on.
  if (GameOverRequest) {
    StopAllSounds();
    StageClearRequest = 0;
    // The flag must fall before EndPlay, because EndPlay runs a complete nested tick. A flag still
    // set would be served again there, and EndPlay would call itself without end. The branches
    // below that call EndPlay clear their own flag first for the same reason.
    GameOverRequest = 0;
    EndPlay();
    GameOverScene->StartScene();
    return;
  }
  if (StageClearRequest) {
    StageClearRequest = 0;
    OpenClearBanner();
  }
  if (TallyRequest) {
    TallyRequest = 0;
    EndPlay();
    TallyScene->StartScene();
    return;
  }
  if (CardLoadRequest) {
    CardLoadRequest = 0;
    LoadStage();
    // The tick ends here, so the new stage's objects first move in a later tick.
    return;
  }
  if (NextStageRequest) {
    AdvanceStage();
    return;
  }
  if (DirectLoadRequest) {
    DirectLoadRequest = 0;
    LoadStage();
    return;
  }
  if (ContinueRequest) {
    ContinueFromWorldStart();
    return;
  }
  if (NewGameRequest) {
    NewGameRequest = 0;
    NewGame();
    return;
  }
  if (WarpRequest) {
    WarpRequest = 0;
    StageClearRequest = 0;
    EndPlay();
    CardLoadRequest = 0;
    DirectLoadRequest = 0;
    // Raised only after EndPlay, or the nested tick would already serve it. The next tick then
    // runs AdvanceStage, which reads the StageOverride set by RequestWarp.
    NextStageRequest = 1;
    return;
  }
  if (DirectStageRequest) {
    DirectStageRequest = 0;
    StageClearRequest = 0;
    EndPlay();
    CardLoadRequest = 0;
    NextStageRequest = 0;
    // Leads to LoadStage in the next tick without the intro card. EnterStage sets StageOverride to
    // kDirectLoadStage along with the request, so the block below makes that the current stage.
    DirectLoadRequest = 1;
    if (StageOverride != -1) {
      CurrentStage = StageOverride;
      StageOverride = -1;
    }
    return;
  }
  // Play was already ended when GameOverRequest was served, so this branch has no EndPlay. The
  // title after the ending comes straight out of a running stage and has to end it.
  if (TitleAfterGameOverRequest) {
    TitleAfterGameOverRequest = 0;
    StageClearRequest = CardLoadRequest = DirectLoadRequest = NextStageRequest = 0;
    TitleScene->ResetStageChoice();
    TitleScene->StartScene();
    return;
  }
  if (TitleAfterEndingRequest) {
    TitleAfterEndingRequest = 0;
    StageClearRequest = CardLoadRequest = DirectLoadRequest = NextStageRequest = 0;
    EndPlay();
    TitleScene->ResetStageChoice();
    TitleScene->StartScene();
    return;
  }
  if (GameClearRequest) {
    GameClearRequest = 0;
    StageClearRequest = 0;
    // EndPlay runs here and once more when the next tick serves GameOverRequest, so it has to bear
    // being called when no stage is in play.
    EndPlay();
    CardLoadRequest = DirectLoadRequest = NextStageRequest = 0;
    GameOverRequest = 1;  // the game-over scene opens in its game-clear form
    if (StageOverride != -1) {
      CurrentStage = StageOverride;
      StageOverride = -1;
    }
    return;
  }
  // 3. The stage music starts on the third frame of play.
  if (MusicStarted == 0 && Playing == 1) {
    // The countdown starts at 3 and goes 2, 1, 0, so the third pass starts the music. Passes held
    // back by the intro card do not count, because they return above.
    --MusicCountdown;
    if (MusicCountdown < 1) {
      StartStageBgm(CurrentStage);
      MusicStarted = 1;
      MusicCountdown = 3;
    }
  }
  // 4.
  TOsara::Tick();
  // 5.
  Board->SortMoversByDepth();
  // 6.
  if (!LayersFrozen) {
    WaterLayer->AnimateCells();
    GroundLayer->AnimateCells();
  }
  // 7.
  ShakeStep();
}

void TGeltoOsara::PausedTick() {
  // While the game is paused only the return-to-title overlay ticks; the other objects and the
  // requests stand still.
  if (ResetScene) ResetScene->Tick();
  ServeMapCheckFailure();
}

bool TGeltoOsara::CanPause() {
  if (ResetScene && ResetScene->Active) return false;
  if (TitleScene && TitleScene->Active) return false;
  return CurrentStage != kEndingStage;
}

void TGeltoOsara::AfterCreate() {
  LoadGameSettings(GameSettingsPath());
  ChooseFonts();
}

void TGeltoOsara::BeforeClose() { SaveGameSettings(GameSettingsPath()); }

void TGeltoOsara::CloseSaves(std::vector<platform::IniSave>& Saves) {
  // Gives the caller the same file and values that BeforeClose saves, as a single entry, without
  // writing anything here.
  Saves.resize(1);
  Saves[0].FileName = GameSettingsPath();
  GameSettingsValues(Saves[0].Values);
}

std::string TGeltoOsara::FormConfigFileName() { return platform::JoinPath(DataDir, "Form.ini"); }

bool TGeltoOsara::Broadcast(int Code, int& Index) {
  // The objects hear the message before the game itself reacts to it, and their answer is the
  // result for the codes not handled below.
  const bool answered = BroadcastToAll(Code, Index);
  switch (Code) {
    case msgAllDefeated: {
      StopSoundsUnlessKept();
      StageClearRequest = 1;
      // The nested broadcast falls to the default case, so it returns whether an object answered.
      // Only then is the fairy bonus checked.
      if (Broadcast(msgFairyUnseen)) EnemyCounter->CheckFairyBonus();
      return true;
    }
    case msgGameOver:
      // Outside play the message raises no request, so one that arrives late, for example during
      // the nested tick of EndPlay, cannot open the game-over scene again.
      if (Playing == 1) {
        GameOverRequest = 1;
        return true;
      }
      return answered;
    case msgReleaseStageSounds:
      ReleaseStageSounds();
      return true;
    default:
      return answered;
  }
}

bool TGeltoOsara::Broadcast(int Code) {
  int index = 0;
  return Broadcast(Code, index);
}

bool TGeltoOsara::SendCommand(const std::string& Name, const std::string& Value, int& /*Index*/) {
  return SendCommandToAll(Name, Value);
}

// ------------------------------------------------------------ window services

void TGeltoOsara::StartTitle() { TitleScene->StartScene(); }

bool TGeltoOsara::CanReset() {
  // Wherever pausing is refused the overlay is refused too. The game-over scene, the overlay's own
  // veto and a paused application screen add to that; an AppScreen of another type counts as not
  // paused.
  if (!CanPause()) return false;
  if (TitleScene->Active || GameOverScene->Active) return false;
  if (!ResetScene->CanStartScene()) return false;
  auto* app = dynamic_cast<TSpriteAppScreen*>(AppScreen);
  return !(app && app->Paused);
}

void TGeltoOsara::OpenResetScene() { ResetScene->StartScene(); }

// ------------------------------------------------------------ actor services

int TGeltoOsara::AddActor(std::unique_ptr<TMover> M) {
  if (!M) return -1;
  // The raw pointer is taken before the move, which leaves M empty. The object list becomes the
  // owner and the board keeps only the pointer. A null actor gives -1 and reaches neither.
  TMover* mover = M.get();
  const int index = AddDango(std::move(M));
  Board->AddMover(mover);
  return index;
}

TMover* TGeltoOsara::GetPlayer() {
  for (int i = 0; i < DangoCount(); ++i) {
    TDango* d = Dangos(i);
    // The first object that answers decides. If it is not a mover the result is null and the
    // search does not go on.
    if (d->HandleMessage(msgIsPlayer)) return dynamic_cast<TMover*>(d);
  }
  return nullptr;
}

int32_t TGeltoOsara::PlayerLives() {
  auto* player = dynamic_cast<TStagePlayer*>(GetPlayer());
  return player ? player->GetLives() : 0;
}

void TGeltoOsara::AddLives(int32_t N) {
  auto* player = dynamic_cast<TStagePlayer*>(GetPlayer());
  if (!player) return;
  // The sum is formed in 64 bits before the test for a negative total: 2 lives with N = -5 make
  // -3, which is stored as 0.
  const int64_t lives = static_cast<int64_t>(player->GetLives()) + N;
  player->SetLives(lives < 0 ? 0 : static_cast<int32_t>(lives));
}

bool TGeltoOsara::HitLayerRect(const TPoint& P, int Key, TRect& R) {
  // Water is tested before ground and ground before objects; the first hit ends the search. Marker
  // cells are not tested.
  for (TBgMap* layer : {WaterLayer.get(), GroundLayer.get(), ObjectLayer.get()})
    if (Board->PointHitsLayerRects(P, layer, R, Key)) return true;
  return false;
}

void TGeltoOsara::StopSoundsUnlessKept() {
  // The flag stays up until LoadStage or ReturnToTitle clears it.
  if (KeepSoundsFlag != 1) StopAllSounds();
}

void TGeltoOsara::FreezeForClearBanner() {
  SendToAll(msgFreeze);
  Enemies->PauseEnemies();
  Effects->PauseEffects();
  // Stops the water and ground animation in GameTick until the next LoadStage clears it.
  LayersFrozen = 1;
}

void TGeltoOsara::OpenClearBanner() { BannerScene->StartScene(); }

void TGeltoOsara::OpenTitle() { TitleScene->StartScene(); }

void TGeltoOsara::LoadStageUnderCard(uint32_t Deadline) {
  GameScreen->Freeze();
  CardDeadline = Deadline;
  // LoadStage sets Playing at once, but with this flag up GameTick returns early until Deadline.
  // The stage is complete behind the card and begins to move only when the card goes.
  CardWaiting = 1;
  LoadStage();
}

void TGeltoOsara::RequestWarp() {
  // Stage 5 leads to 6, and 29 wraps round to 0. AdvanceStage uses the value when the request has
  // been served.
  StageOverride = CurrentStage + 1 > 29 ? 0 : CurrentStage + 1;
  WarpRequest = 1;
}

void TGeltoOsara::ReturnToTitle() {
  // A request raised just before the overlay opened must not start a banner,
  // a tally, a stage or a rank-in on top of the title (the nested tick of the
  // end of play would serve it).
  GameOverRequest = StageClearRequest = TallyRequest = CardLoadRequest = NextStageRequest = 0;
  DirectLoadRequest = ContinueRequest = NewGameRequest = WarpRequest = DirectStageRequest = 0;
  TitleAfterGameOverRequest = TitleAfterEndingRequest = GameClearRequest = 0;
  StageOverride = -1;
  KeepSoundsFlag = 0;

  StopAllSounds();
  StopFlowScenes();
  if (auto* app = dynamic_cast<TSpriteAppScreen*>(AppScreen)) app->SetPaused(0);
  // The card may have been up, in which case the playfield is still frozen and GameTick will no
  // longer reach its own Unfreeze.
  GameScreen->Unfreeze();
  CardDeadline = platform::NowMs32();
  CardLoadRequest = 0;
  // With this at 0 the nested tick of EndPlay goes past the card test to the object pass.
  CardWaiting = 0;
  if (Playing) EndPlay();
  TitleScene->StartScene();
}

void TGeltoOsara::CloseGame() {
  if (Form) Form->RequestQuit();
}

// ------------------------------------------------------------ runs and stages

bool TGeltoOsara::StageInList(int32_t Stage) const {
  return Stage >= 0 && Stage < static_cast<int32_t>(StageList.size());
}

const std::string& TGeltoOsara::StemOf(int32_t Stage) const {
  // No range test here: the stage must have passed StageInList, as it has in LoadStage and
  // EnterStage.
  return StageList[static_cast<size_t>(Stage)];
}

// Builds CurrentStage from its files and puts it into play. On false Playing has not been set by
// this call and MapCheckFailure holds the reason. The steps depend on their order: actors join
// before the start message, and the layers are loaded before anything is placed from them.
bool TGeltoOsara::LoadStage() {
  // 1.
  ReleaseEnemyChips();
  ReleaseStageSounds();
  // 2.
  if (CurrentStage != kFairyTrioStage) {
    // Added before step 6, so that these two receive msgStageStart together with the actors
    // already in the list.
    if (FCast.Fairy) AddActor(FCast.Fairy());
    if (FCast.BigBall) AddActor(FCast.BigBall());
  }
  // 3.
  CardLoadRequest = WarpRequest = DirectStageRequest = TitleAfterGameOverRequest = 0;
  TitleAfterEndingRequest = GameClearRequest = LayersFrozen = 0;
  StageOverride = -1;
  // 4. A stage outside the list, or one whose files fail the check, is not
  // played: the fatal exit follows once the tick is over.
  if (!StageInList(CurrentStage)) {
    MapCheckFailed = true;
    MapCheckFailure = "stage index " + std::to_string(CurrentStage) + " is outside the stage list of " +
                      std::to_string(StageList.size());
    return false;
  }
  bool loaded[kStageLayerCount] = {};
  LoadStageLayers(StemOf(CurrentStage), loaded);
  // An empty text means that all four layers passed; otherwise ServeMapCheckFailure shows it on
  // the way out.
  MapCheckFailure = FailedLayerCheck(loaded);
  if (!MapCheckFailure.empty()) {
    MapCheckFailed = true;
    return false;
  }
  // 5.
  StageTimeLimitOf(CurrentStage);
  // 6.
  SendToAll(msgStageStart);
  // 7.
  Board->PlaceSmallBalls(ObjectLayer.get(), "chibidama");
  // 8.
  const int n = DangoCount();
  // The count taken beforehand leaves out objects added during the loop, and the second test
  // guards against a list that has become shorter.
  for (int i = 0; i < n && i < DangoCount(); ++i) {
    TDango* d = Dangos(i);
    if (!d->HandleMessage(msgIsPlayer)) continue;
    auto* mover = dynamic_cast<TMover*>(d);
    if (!mover || mover->TypeCode != 2) continue;
    if (auto* player = dynamic_cast<TStagePlayer*>(d)) {
      player->PlaceAtStartMarker(ObjectLayer.get(), "gelto1");
      player->SetTimeLimit(StageTimeLimit);
    }
  }
  // 9.
  if (CurrentStage != kFairyTrioStage) PlaceStartBalls();
  // 10.
  SetLayerVisible(WaterLayer.get(), true);
  SetLayerVisible(GroundLayer.get(), true);
  // 11.
  Enemies->StartStageEnemies();
  Effects->StartStageEffects();
  // 12.
  Playing = 1;
  MusicStarted = 0;
  MusicCountdown = 3;
  GameOverRequest = 0;
  KeepSoundsFlag = 0;
  // 13.
  if (CurrentStage == kFairyTrioStage && FCast.FairyTrio) {
    std::unique_ptr<TMover> trio = FCast.FairyTrio();
    TMover* raw = trio.get();
    // These actors join after msgStageStart went out, so StageStart is called on them directly. An
    // index of -1 means the maker gave nothing and raw is null.
    if (AddActor(std::move(trio)) >= 0) raw->StageStart();
  } else if (CurrentStage == kEndingStage && FCast.Ending) {
    std::unique_ptr<TMover> ending = FCast.Ending();
    TMover* raw = ending.get();
    if (AddActor(std::move(ending)) >= 0) raw->StageStart();
  }
  // 14.
  Broadcast(msgLoadStageSounds);
  // 15.
  LoadStageBgm(CurrentStage);
  return true;
}

void TGeltoOsara::PlaceStartBalls() {
  TBgMap* layer = MarkerLayer.get();
  for (int r = 0; r < layer->GetRows(); ++r) {
    for (int c = 0; c < layer->GetCols(); ++c) {
      const TSpriteFrame* f = TGeltoBoard::FirstFrame(layer, {c, r});
      // Each "TP" cell takes the first ball that still answers msgIsUnplacedBall, and the break
      // below ends the search for that cell. When no such ball is left the cell stays empty.
      if (!f || f->ParamA != "TP") continue;
      const int n = DangoCount();
      for (int i = 0; i < n && i < DangoCount(); ++i) {
        TDango* d = Dangos(i);
        if (!d->HandleMessage(msgIsUnplacedBall)) continue;
        auto* mover = dynamic_cast<TMover*>(d);
        if (!mover || mover->TypeCode != 3) continue;
        if (auto* ball = dynamic_cast<TStageBigBall*>(d)) ball->PlaceAtStart({c, r});
        break;
      }
    }
  }
}

void TGeltoOsara::EndPlay() {
  // The objects hear of the stage end while enemies, effects and layers are still in place.
  SendToAll(msgStageEnd);
  SetLayerVisible(WaterLayer.get(), false);
  SetLayerVisible(GroundLayer.get(), false);
  Enemies->ClearEnemies();
  Effects->ClearEffects();
  // Must be 0 before the nested tick below, which would otherwise count down to the stage music
  // and accept a new msgGameOver.
  Playing = 0;
  MusicStarted = 0;
  MusicCountdown = 3;
  // The objects the stage end killed are freed before the next scene opens.
  Tick();
}

void TGeltoOsara::BeginRun() {
  StopAllSounds();
  SendToAll(msgNewRun);  // the player gets its lives and a zero score
  CardDeadline = platform::NowMs32();
  NextExtraLife = 20000;
}

void TGeltoOsara::NewGame() {
  // CurrentStage stays as the caller left it; StartRun is the variant that sets it.
  BeginRun();
  EnterStage();
}

void TGeltoOsara::StartRun(int32_t Stage) {
  BeginRun();
  CurrentStage = Stage;
  EnterStage();
}

void TGeltoOsara::ContinueFromWorldStart() {
  // A continue is a full new run from the stage RestartStageOf names: BeginRun resets lives and
  // score just as for a new game.
  CurrentStage = RestartStageOf(CurrentStage);
  ContinueRequest = 0;
  StartRun(CurrentStage);
}

void TGeltoOsara::AdvanceStage() {
  NextStageRequest = 0;
  // A StageOverride of -1 means that no stage was chosen. It is reset right after use, so that a
  // warp target serves for one advance only.
  CurrentStage = AdvancedStageOf(CurrentStage, StageOverride, static_cast<int>(StageList.size()));
  StageOverride = -1;
  EnterStage();
}

void TGeltoOsara::EnterStage() {
  // Two values of CurrentStage do not lead to the card. The game-clear one ends in the game-over
  // scene, and the direct-load one is loaded without a card; both go through a request that a
  // later tick serves.
  if (CurrentStage == kGameClearStage) {
    StageOverride = -1;
    GameClearRequest = 1;
    return;
  }
  if (CurrentStage == kDirectLoadStage) {
    StageOverride = kDirectLoadStage;
    DirectStageRequest = 1;
    return;
  }
  // Only the object layer is read here, which brings the enemy tally up to date before the card
  // opens. LoadStage reads all four layers later and tallies again.
  if (StageInList(CurrentStage)) ReloadObjectLayer(StemOf(CurrentStage));
  StageOverride = -1;
  CardWaiting = 0;
  CardScene->StartScene();
}

// ------------------------------------------------------------ stage files

void TGeltoOsara::LoadStageLayers(const std::string& Stem, bool Loaded[kStageLayerCount]) {
  const std::string chips = platform::JoinPath(DataDir, "Bg.spr");
  TBgMap* layers[kStageLayerCount] = {WaterLayer.get(), GroundLayer.get(), ObjectLayer.get(),
                                      MarkerLayer.get()};
  for (int l = 0; l < kStageLayerCount; ++l)
    Loaded[l] = layers[l]->LoadFromFile(platform::JoinPath(DataDir, Stem + StageLayerExtension(l)),
                                        chips);
  // All cells are set to loop first. The leaves are frozen afterwards, since this loop would
  // otherwise set them going again.
  for (TBgMap* layer : {WaterLayer.get(), GroundLayer.get()})
    for (int i = 0; i < layer->CellCount(); ++i) layer->CellByIndex(i)->LoopMode = lmLoop;
  // Sinking leaves stand still until an actor sets them going.
  for (int r = 0; r < GroundLayer->GetRows(); ++r) {
    for (int c = 0; c < GroundLayer->GetCols(); ++c) {
      const TSpriteFrame* f = TGeltoBoard::FirstFrame(GroundLayer.get(), {c, r});
      if (!f || f->KindName != "HS1") continue;
      TBgCell* cell = GroundLayer->CellAt(c, r);
      cell->LoopMode = lmFrozen;
      cell->Reverse = 0;
      cell->ResetAnimation();
    }
  }
  EnemyCounter->TallyMap(ObjectLayer.get(), CurrentStage);
}

void TGeltoOsara::ReloadObjectLayer(const std::string& Stem) {
  ObjectLayer->LoadFromFile(platform::JoinPath(DataDir, Stem + StageLayerExtension(slObject)),
                            platform::JoinPath(DataDir, "Bg.spr"));
  EnemyCounter->TallyMap(ObjectLayer.get(), CurrentStage);
}

uint32_t TGeltoOsara::ExpectedLayerCheck(int32_t Stage, int Layer) const {
  return ExpectedLayerCheckIn(MapChecks, Stage, Layer);
}

std::string TGeltoOsara::FailedLayerCheck(const bool Loaded[kStageLayerCount]) const {
  const TBgMap* layers[kStageLayerCount] = {WaterLayer.get(), GroundLayer.get(), ObjectLayer.get(),
                                            MarkerLayer.get()};
  for (int l = 0; l < kStageLayerCount; ++l) {
    // The first layer that fails decides the message. CurrentStage must lie inside the stage list,
    // because the texts below use its stem.
    if (LayerCheckPasses(MapChecks, CurrentStage, l, Loaded[l], layers[l]->IntegrityValue)) continue;
    const std::string stage = "stage index " + std::to_string(CurrentStage) + ": ";
    // A failed load names the file at fault: the layer, or its chip set.
    if (!Loaded[l])
      return stage + (layers[l]->LoadError.empty() ? StemOf(CurrentStage) + StageLayerExtension(l) +
                                                         " could not be read as a map"
                                                   : layers[l]->LoadError);
    return stage + StemOf(CurrentStage) + StageLayerExtension(l) + " fails its data check (integrity value " +
           std::to_string(layers[l]->IntegrityValue) + ", expected " +
           std::to_string(ExpectedLayerCheck(CurrentStage, l)) + ")";
  }
  return {};
}

void TGeltoOsara::ReleaseEnemyChips() {
  for (const char* name : kEnemyChipFiles) ReleaseChips(name);
}

void TGeltoOsara::ReleaseStageSounds() {
  if (QD) QD->UnloadGroup("STAGE");
}

// ------------------------------------------------------------ music

void TGeltoOsara::LoadStageBgm(int32_t Stage) {
  if (!QD) return;
  const std::string name = StageMusicOf(Stage);
  // The old music goes even when the new stage has none. Stage and boss music share this group, so
  // one unload removes both.
  QD->UnloadGroup(kMusicGroup);
  if (!name.empty())
    QD->LoadSound(name, platform::JoinPath(SoundDir, name + ".wav"), 1, kMusicVolume, kMusicGroup);
  // Loaded along with the stage, so that PlayBossBgmOf only has to start it.
  if (StageLoadsBossMusic(Stage)) {
    const std::string boss = BossMusicOf(Stage);
    if (!boss.empty())
      QD->LoadSound(boss, platform::JoinPath(SoundDir, boss + ".wav"), 1, kMusicVolume, kMusicGroup);
  }
}

void TGeltoOsara::StartStageBgm(int32_t Stage) {
  if (!QD) return;
  const std::string name = StageMusicOf(Stage);
  switch (StageMusicStartOf(Stage)) {
    case StageMusicStart::None: break;
    case StageMusicStart::Once: QD->PlaySound(name); break;
    case StageMusicStart::LoopUnlessPlaying:
      // A negative result means the music is not playing. If it still runs it is left alone and
      // does not begin again from the start.
      if (QD->IsPlaying(name) < 0) QD->PlayLoop(name);
      break;
    case StageMusicStart::Loop: QD->PlayLoop(name); break;
  }
}

void TGeltoOsara::PlayBossBgmOf(int32_t Stage) {
  if (!QD) return;
  const std::string name = BossMusicOf(Stage);
  if (!name.empty()) QD->PlayLoop(name);
}

// ------------------------------------------------------------ shake, strip

TPoint TGeltoOsara::ShakeScroll() const {
  return GameScreen ? TPoint{GameScreen->ScrollX, GameScreen->ScrollY} : TPoint{};
}

void TGeltoOsara::SetScroll(const TPoint& P) {
  if (!GameScreen) return;
  GameScreen->ScrollX = P.X;
  GameScreen->ScrollY = P.Y;
}

void TGeltoOsara::LoadColourStrip() {
  LoadColourStripFrom(platform::JoinPath(BaseDir, "Data"), ColourStrip);
}

int32_t TGeltoOsara::ColourStripAt(int I) const {
  // An index outside the strip gives 0 and does not read past the array.
  if (I < 0 || I >= kColourStripLength) return 0;
  return ColourStrip[static_cast<size_t>(I)];
}

// ------------------------------------------------------------ settings, fonts

std::string TGeltoOsara::GameSettingsPath() const { return platform::JoinPath(DataDir, "Gelto.ini"); }

void TGeltoOsara::ChooseFonts() {
  TSystemFontProbe probe(GameScreen->FontName);
  ChooseFontsWith(probe);
  // The playfield's canvas keeps the last font the width tests set.
  GameScreen->CanvasFont.Name = probe.CanvasFontName();
  GameScreen->CanvasFont.Height = probe.CanvasCellHeight();
}

void TGeltoOsara::Prepare() {
  platform::FontWorkAhead ahead;
  TGeltoSettings settings;
  // The playfield screen starts with no font of its own.
  TSystemFontProbe probe{std::string()};
  // Makes the same choice as ChooseFonts, but on a temporary settings object, so the chosen names
  // are dropped at the end and no game scene is needed.
  settings.ChooseFontsWith(probe);
}

int TGeltoOsara::GameScreenFontSize() const {
  auto* app = dynamic_cast<TSpriteAppScreen*>(AppScreen);
  // The application screen's zoom serves as the font scale; without such a screen it is 1.
  return app ? app->Zoom : 1;
}

// ------------------------------------------------------------ high scores

std::string TGeltoOsara::RankTitle(int32_t Score) {
  // The limits are tested from the top and each belongs to the higher title: 30000 gets the second
  // one, 29999 the third.
  if (Score >= 70000) return "ぽてり隊長";
  if (Score >= 30000) return "ぽてり先輩";
  if (Score >= 10000) return "ぽてりガキ大将";
  return "見習いぽてり";
}

int32_t TGeltoOsara::RankColour(int32_t Score) {
  if (Score >= 70000) return 0xFFD48E;
  // The two middle titles share this colour, so 10000 and 69999 look alike although RankTitle
  // tells them apart.
  if (Score >= 10000) return 0x00B900;
  return 0xFFFFFF;
}

std::string TGeltoOsara::RankingPath() const {
  return platform::JoinPath(BaseDir, "Data\\ranking.dat");
}

void TGeltoOsara::SaveRanking() {
  if (Ranking) Ranking->SaveToFile(RankingPath());
}

void TGeltoOsara::ResetRanking() { FillDefaultRanking(); }

void TGeltoOsara::FillDefaultRanking() {
  // The twelve scores fill all kRankingRecords places of the new table. They lie between 20000 and
  // 65000, so RankColour gives each of them 0x00B900.
  static constexpr int32_t kScores[kRankingRecords] = {65000, 60000, 55000, 50000, 45000, 40000,
                                                       38000, 35000, 30000, 28000, 25000, 20000};
  const std::string blank(24, '-');
  for (int32_t score : kScores) {
    TScore rec;
    rec.Score = score;
    rec.Value = score;
    rec.Name = blank;
    rec.Title = blank;
    rec.Color = RankColour(score);
    Ranking->AddScore(rec);
  }
  // Writes the finished table once, after the last record, so that the next start finds a file and
  // loads it.
  SaveRanking();
}
