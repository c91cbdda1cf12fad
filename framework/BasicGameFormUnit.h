#pragma once
// The game window: creates the devices and the game scene, runs the frame loop
// that ticks the scene and paints the zoomed picture about 30 times a second,
// handles the window keys (pause, return to title, zoom, full screen), keeps
// the window placement in "Form.ini", and ends the program on a fatal error
// with its one message.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/BasicGames.h"
#include "framework/FormConfig.h"
#include "framework/PavikTimer.h"
#include "platform/Faults.h"

namespace platform {
class Window;
struct WindowEvent;
}  // namespace platform

class TSpriteAppScreen;
class TDDIDEX;
class TDDSD;
class TZaruVU;

// The caption of message boxes (the application title).
inline constexpr const char* kApplicationTitle = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";
// The one fatal message.
inline constexpr const char* kFatalErrorText =
    "エラーが発生しました\r\nアプリケーションを終了します\r\nまだファイル(.zip)を解凍していない場合には解凍後に再度実行して下さい";

// The program's status after the fatal message (a normal quit ends with 0).
inline constexpr int kFatalExitStatus = 1;

// The window's game scene: how it is made, and the game scene's direct
// services the window calls. Empty functions do nothing (CanReset answers
// false); an empty Create makes a plain TOsara.
struct TGameSceneClass {
  std::function<std::unique_ptr<TOsara>(const BasicGameDeviceSet&)> Create;
  std::function<void(TOsara&)> StartTitle;      // open the title scene
  std::function<bool(TOsara&)> CanReset;        // may the return-to-title overlay open now
  std::function<void(TOsara&)> OpenResetScene;  // open it
  // The scene's teardown that may still tick (sounds stopped, play ended),
  // run inside the window's guard before the scene is freed.
  std::function<void(TOsara&)> Shutdown;
  // Work of the scene's start that needs neither the window, the devices nor
  // the scene (the fonts chosen from those installed), done ahead on a
  // thread of its own while the window opens; the scene's start does it
  // again and finds it done.
  std::function<void()> Prepare;
};

// The scene class TScene (constructed from the device set), with whichever of
// StartTitle(), CanReset(), OpenResetScene(), Shutdown() and the static
// Prepare() it has.
template <class TScene>
TGameSceneClass GameSceneClassOf() {
  TGameSceneClass c;
  c.Create = [](const BasicGameDeviceSet& d) -> std::unique_ptr<TOsara> { return std::make_unique<TScene>(d); };
  if constexpr (requires(TScene& s) { s.StartTitle(); })
    c.StartTitle = [](TOsara& o) { static_cast<TScene&>(o).StartTitle(); };
  if constexpr (requires(TScene& s) { { s.CanReset() } -> std::convertible_to<bool>; })
    c.CanReset = [](TOsara& o) -> bool { return static_cast<TScene&>(o).CanReset(); };
  if constexpr (requires(TScene& s) { s.OpenResetScene(); })
    c.OpenResetScene = [](TOsara& o) { static_cast<TScene&>(o).OpenResetScene(); };
  if constexpr (requires(TScene& s) { s.Shutdown(); })
    c.Shutdown = [](TOsara& o) { static_cast<TScene&>(o).Shutdown(); };
  if constexpr (requires { TScene::Prepare(); }) c.Prepare = [] { TScene::Prepare(); };
  return c;
}

struct TGameFormOptions {
  // No window at all (tests, runs without a display).
  bool Headless = false;
  // The monitors of a headless window's desktop.
  std::vector<platform::ScreenArea> HeadlessMonitors{{0, 0, 1024, 768}};
  // Whether the headless window's place is told (not on Wayland).
  bool HeadlessPlaceKnown = true;
  // The folder beside which Data and Sound are; empty: the program's folder.
  std::string ProgramFolder;
  // The frame timer's clock. Empty: the system clock with a 1 ms callback
  // thread. Given: no thread; EachPass must call Timer->TimerTick.
  TPavikTimer::Clock Clock;
  // Called on every pass of the frame loop, after the messages (scripted runs).
  std::function<void(class TGameForm&)> EachPass;
  // Shows the fatal message; empty: the system's message box.
  std::function<void(const std::string& Caption, const std::string& Text)> ShowMessage;
  TGameSceneClass Scene;
};

class TGameForm : public IGameForm {
 public:
  // Creates the window, the devices and the scene, applies "Form.ini" and
  // opens the title. A failure shows the fatal message and leaves the window
  // closed (Run then returns at once).
  explicit TGameForm(TGameFormOptions Options);
  ~TGameForm() override;
  TGameForm(const TGameForm&) = delete;
  TGameForm& operator=(const TGameForm&) = delete;

  // Shows the window and runs the application's message loop until the window
  // has closed; then frees the scene and the devices.
  void Run();
  // The program's status once Run has returned: kFatalExitStatus after the
  // fatal message, 0 after a normal quit.
  int ExitStatus() const { return ErrorShown ? kFatalExitStatus : 0; }

  // IGameForm.
  void Close() override;
  void RequestQuit() override;
  // The first time, Reason goes to standard error as one line and the
  // message is shown (not when there is no display to show it on).
  void FatalErrorExit(const std::string& Reason) override;
  void SetCaption(const std::string& Caption) override;
  bool IsActiveWindow() const override;

  // The frame loop.
  void InitDevices();
  void FreeDevices();
  void SetFrameRate(int32_t Rate);
  void StartLoop();
  // Safe before the timer exists.
  void StopLoop();
  void GameLoop();
  void RunFrame();
  void PaintScreen();
  void HandleKey(uint16_t Key);
  void KeyDown(uint16_t Key, TShiftState Shift);
  void CloseIfQuitting();
  // Any exception that reached the application; Reason is what it said.
  void ApplicationException(const std::string& Reason);
  // Lets the window take every pending event (keys, paint, close, moves).
  void ProcessMessages();
  // What the close would save, as the game knows it now: published for a
  // close that its own thread carries out where the main thread waits on a
  // display that does not answer; only what changed since the last time.
  void PublishSaves();

  // Zoom, full screen and placement.
  void UpdateZoomLimit();
  void LayoutScreen();
  void UpdateLayout();
  void RefreshScreen();
  void FitWindow();
  void LayoutFullScreen();
  void ZoomIn();
  void ZoomOut();
  void EnterFullScreen();
  void LeaveFullScreen();
  void RememberBounds();
  void RestoreBounds();
  void UpdateCursor();
  // Re-opens the input devices (TDDIDEX.Initialize).
  void InitializeInput();
  void ApplyFormConfig();
  void StoreFormConfig();

  // The window's state as the game sees it: full screen counts as maximized.
  TWindowState WindowState() const;
  bool Borderless() const;
  int32_t Zoom() const;
  bool Paused() const;
  bool Closed() const { return FClosed; }
  // The picture's top-left in the client area.
  std::pair<int32_t, int32_t> ScreenOffset() const { return {FBoxX, FBoxY}; }

  platform::Window& GetWindow() { return *FWindow; }
  TSpriteAppScreen* Screen() { return FScreen.get(); }
  TPavikTimer* Timer() { return FTimer.get(); }
  TZaruVU* QD() { return FQD.get(); }
  // The input and sound components (scripted runs inject input here).
  TDDIDEX& DDIDEX1() { return *FDDIDEX1; }
  TDDSD& DDSD1() { return *FDDSD1; }
  TOsara* Osara() { return FOsara.get(); }
  const std::string& ProgramFolder() const { return FProgramFolder; }

  bool StopRequested = false;
  bool ErrorExit = false;
  bool ErrorShown = false;
  bool QuitConfirmed = false;
  int32_t MinZoom = 1;
  int32_t MaxZoom = 1;
  int32_t PendingZoom = 0;
  TFormBounds SavedBounds;
  TWindowState SavedWindowState = TWindowState::wsNormal;
  // The place "Form.ini" held at the start (else the one the window was
  // first put at): what is saved again where the display tells no place.
  int32_t KeptLeft = 0;
  int32_t KeptTop = 0;
  // Frames run since the loop started (for scripted runs and tests).
  int64_t FrameCount = 0;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void Dispatch(const platform::WindowEvent& Event);
  // A fault another thread reported ends the program like an exception here.
  bool AnswerThreadFault();
  // The placement "Form.ini" is to hold: as the window last stood (as the
  // display last told the game or the game last asked), without asking.
  BasicGameFormConfig PlacementToSave() const;
  void SetWindowStateTo(TWindowState State);

  TGameFormOptions FOptions;
  std::string FProgramFolder;
  // From the close on, to the program's end (after the window's): a signal
  // ends the program at once.
  std::optional<platform::TerminationEndsProgram> FClosing;
  std::unique_ptr<platform::Window> FWindow;
  // Freed after everything below them: the sound component, then the input.
  std::unique_ptr<TDDIDEX> FDDIDEX1;
  std::unique_ptr<TDDSD> FDDSD1;
  std::unique_ptr<TSpriteAppScreen> FScreen;
  std::unique_ptr<TPavikTimer> FTimer;
  std::unique_ptr<TZaruVU> FQD;
  std::unique_ptr<TOsara> FOsara;
  bool FIdle = false;       // the loop is the application's idle handler
  bool FClosed = false;     // the window has closed
  bool FDestroyed = false;  // scene and devices freed
  bool FNoDisplay = false;  // no display to show a window or a message on
  bool FNeedPaint = false;  // the picture must be painted again
  bool FSettingsSaved = false;  // the close saved the settings and the placement
  // The placement file and its id, as the scene names them; what the scene
  // saves and the placement, as last published.
  std::string FFormIniPath;
  std::string FConfigId;
  bool FPublished = false;
  std::vector<platform::IniSave> FSettingsNow, FSettingsPublished;
  BasicGameFormConfig FPlacementPublished;
  int32_t FBoxX = 0, FBoxY = 0;
  TFormBounds FLastNormal;  // the bounds while the window was last normal
  // The frame round the client area as last seen while the window was
  // normal: what its outer size is once it comes back.
  int32_t FFrameWidth = 0, FFrameHeight = 0;
  // Where the zoom keys put the window at each size (a zoom back returns).
  TFitPlaces FFitPlaces;
  // A saved place on no monitor is put whole on one before the window's
  // frame shows (a manager adds it as it maps the window): it is put whole
  // on FWholeOn again with the frame, until frame FWholeUntil.
  platform::ScreenArea FWholeOn;
  int64_t FWholeUntil = -1;
  // Puts the window at the saved place Outer (its outer rectangle) as
  // PlaceSavedWindow keeps it; Outer as placed.
  platform::ScreenArea PlaceSaved(platform::ScreenArea Outer);
  // Once a frame: the window whole on FWholeOn, until FWholeUntil.
  void KeepWhole();
  // The display told of a change of its monitors at frame FMonitorsToldAt
  // (-1: none since the last look), a manager running then or not.
  int64_t FMonitorsToldAt = -1;
  bool FManagerWhenTold = false;
  // Once a frame, after a change of the monitors: a window that stands on
  // none of them comes whole onto the nearest, as a saved place does; at
  // once where no manager runs, else once the manager has had its time to
  // move it (a place it leaves on a monitor is its own choice, and kept);
  // a minimized one once it shows again, the manager given its time from
  // then. A full screen covers a monitor there is (Window::KeepCovering),
  // laid out for it.
  void KeepOnAMonitor();
  // FFrameWidth and FFrameHeight as the window has them now.
  void NoteFrame();
};
