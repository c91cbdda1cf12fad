#include "framework/BasicGameFormUnit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/Rounding.h"
#include "sound_input/Ddidex.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "sprites/SpriteScreen.h"
#include "platform/Display.h"
#include "platform/Faults.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"

namespace {
constexpr int32_t kPictureWidth = 156;
constexpr int32_t kPictureHeight = 120;
constexpr int32_t kDesignClientWidth = 640;
constexpr int32_t kDesignClientHeight = 480;
// How long a place put whole on a monitor is kept whole as the window's
// frame comes, and how long a manager is given to move a window off the
// monitors gone: three seconds of frames, the time a manager is given to
// carry out a move.
constexpr int64_t kWholeWhileFramed = 90;

// The display went away under the window: nothing can be shown, and after a
// fault nothing is saved. The program ends at once, its threads with it.
void EndForLostDisplay(const std::string& What) {
  platform::WriteFatalLine(What);
  std::_Exit(kFatalExitStatus);
}
}  // namespace

TGameForm::TGameForm(TGameFormOptions Options) : FOptions(std::move(Options)) {
  FProgramFolder = FOptions.ProgramFolder.empty() ? platform::ProgramFolder() : FOptions.ProgramFolder;
  platform::SetDisplayLostHandler(EndForLostDisplay);
  try {
    FWindow = platform::Window::Open("Basic Game Form", kDesignClientWidth, kDesignClientHeight,
                                     FOptions.Headless, FOptions.Scene.Prepare);
    if (FOptions.Headless) {
      FWindow->SetHeadlessMonitors(FOptions.HeadlessMonitors);
      FWindow->SetHeadlessPlaceKnown(FOptions.HeadlessPlaceKnown);
    }
    // The window's two device components, loaded with it: a failed device call
    // ends the program.
    FDDIDEX1 = std::make_unique<TDDIDEX>();
    FDDIDEX1->SetDebugOption(dioHaltOnError);
    FDDIDEX1->Loaded();
    FDDSD1 = std::make_unique<TDDSD>();
    FDDSD1->SetDebugOption(dsoHaltOnError);
    FDDSD1->ChannelCount = 65;
    if (FOptions.Headless) FDDSD1->Device = TDDSDDevice::None;
    FDDSD1->Loaded();
    FormCreate();
  } catch (const platform::NoDisplay& e) {
    // No one could see the message: the line on standard error alone.
    FNoDisplay = true;
    ApplicationException(e.what());
    FClosed = true;
  } catch (...) {
    // A device, the libraries or the scene failing to start: the one message,
    // and the program ends without running a frame.
    ApplicationException(platform::CurrentExceptionText("while the game started"));
    FClosed = true;
  }
}

TGameForm::~TGameForm() { FormDestroy(); }

void TGameForm::FormCreate() {
  ErrorExit = false;
  ErrorShown = false;
  InitDevices();
  BasicGameDeviceSet d;
  d.Provider = FScreen->GetProvider();
  d.Screen = FScreen.get();
  d.Timer = FTimer.get();
  d.QD = FQD.get();
  d.DataDir = platform::JoinPath(FProgramFolder, "Data");
  d.SoundDir = platform::JoinPath(FProgramFolder, "Sound");
  d.Form = this;
  d.BaseDir = FScreen->GetBaseFolder();
  FOsara = FOptions.Scene.Create ? FOptions.Scene.Create(d) : std::make_unique<TOsara>(d);
  QuitConfirmed = false;
  FOsara->AfterCreate();
  FFormIniPath = FOsara->FormConfigFileName();
  FConfigId = FOsara->ConfigId();
  ApplyFormConfig();
  if (FOptions.Scene.StartTitle) FOptions.Scene.StartTitle(*FOsara);
  // From here on a close has something to save.
  PublishSaves();
}

void TGameForm::FormShow() { StartLoop(); }

void TGameForm::Run() {
  if (!FClosed) {
    FWindow->Show();
    FormShow();
  }
  while (!FClosed) {
    try {
      if (AnswerThreadFault()) continue;
      ProcessMessages();
      if (FClosed) break;
      if (FIdle) {
        GameLoop();
      } else {
        if (FOptions.EachPass) FOptions.EachPass(*this);
        if (!FOptions.Clock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } catch (...) {
      ApplicationException(platform::CurrentExceptionText("during play"));
    }
  }
  FormDestroy();
  // A thread that failed while the scene and the devices went.
  AnswerThreadFault();
}

bool TGameForm::AnswerThreadFault() {
  std::string what;
  if (!platform::TakeThreadFault(&what)) return false;
  try {
    what.insert(0, "on another thread: ");
  } catch (...) {
  }
  ApplicationException(what);
  return true;
}

void TGameForm::InitDevices() {
  RememberBounds();
  FScreen = std::make_unique<TSpriteAppScreen>(kPictureWidth, kPictureHeight, FProgramFolder);
  RefreshScreen();
  UpdateZoomLimit();
  FitWindow();
  // The design placement is the desktop centre: the window is centred at the
  // size it was fitted to, on the monitor it was made on (the centre of a
  // desktop of two monitors would be their seam).
  const platform::ScreenArea monitor = FWindow->Monitor();
  KeptLeft = monitor.Left + (monitor.Width - FWindow->OuterWidth()) / 2;
  KeptTop = monitor.Top + (monitor.Height - FWindow->OuterHeight()) / 2;
  FWindow->SetPosition(KeptLeft, KeptTop);
  FTimer = FOptions.Clock ? std::make_unique<TPavikTimer>(FOptions.Clock) : std::make_unique<TPavikTimer>();
  SetFrameRate(30);
  StopRequested = false;
  FQD = std::make_unique<TZaruVU>(*FDDIDEX1, *FDDSD1, platform::JoinPath(FProgramFolder, "Sound"),
                                   platform::JoinPath(FProgramFolder, "Bin"));
}

void TGameForm::FreeDevices() {
  FScreen.reset();
  FTimer.reset();
  FQD.reset();
}

void TGameForm::SetFrameRate(int32_t Rate) {
  if (FTimer && Rate > 0) FTimer->Interval = RoundInt(1000.0 / Rate);
}

void TGameForm::StartLoop() {
  StopRequested = false;
  if (FTimer) FTimer->Start();
  FIdle = true;
}

void TGameForm::StopLoop() {
  FIdle = false;
  if (FTimer) FTimer->Stop();
  StopRequested = true;
}

void TGameForm::GameLoop() {
  FTimer->ResetCounters();
  FTimer->ClearFrameDue();
  while (!StopRequested) {
    if (AnswerThreadFault()) break;
    if (FTimer->FrameDue == 1) {
      FTimer->ClearFrameDue();
      RunFrame();
      // Before the picture goes to the display, which may hold it.
      PublishSaves();
      // The frame has read its input: a key tapped before it has been seen.
      if (FDDIDEX1) FDDIDEX1->EndFrame();
      PaintScreen();
      ++FrameCount;
      // A move or resize the window manager has not carried out yet.
      FWindow->Tend();
      KeepWhole();
      KeepOnAMonitor();
      PublishSaves();
    }
    if (FQD) FQD->PollInput();
    ProcessMessages();
    if (FOptions.EachPass) FOptions.EachPass(*this);
  }
  FIdle = false;
  if (ErrorExit)
    FatalErrorExit("");  // shown already: this only closes
  else
    CloseIfQuitting();
}

void TGameForm::RunFrame() {
  if (!FOsara) return;
  if (Paused())
    FOsara->PausedTick();
  else
    FOsara->Tick();
}

void TGameForm::PaintScreen() {
  if (!FScreen || !FWindow) return;
  FScreen->Render();
  FWindow->Present(FScreen->OutputPixels(), FScreen->OutputPixelsWidth(), FScreen->OutputPixelsHeight(),
                   static_cast<int32_t>(FScreen->OutputStride()), FBoxX, FBoxY);
}

void TGameForm::HandleKey(uint16_t Key) {
  switch (Key) {
    case 'P':
      if (FOsara && FOsara->CanPause()) FScreen->SetPaused(Paused() ? 0 : 1);
      break;
    case 'R':
      if (FOsara && FOptions.Scene.CanReset && FOptions.Scene.CanReset(*FOsara) && FOptions.Scene.OpenResetScene)
        FOptions.Scene.OpenResetScene(*FOsara);
      break;
    case platform::vk::F2:
      ZoomOut();
      break;
    case platform::vk::F3:
      ZoomIn();
      break;
    case platform::vk::F4:
      if (Borderless())
        LeaveFullScreen();
      else
        EnterFullScreen();
      break;
    case platform::vk::Escape:
      if (Borderless()) LeaveFullScreen();
      break;
    default:
      break;
  }
}

void TGameForm::KeyDown(uint16_t Key, TShiftState Shift) {
  HandleKey(Key);
  if (FOsara) FOsara->KeyDown(Key, Shift);
}

void TGameForm::RequestQuit() {
  QuitConfirmed = true;
  StopLoop();
}

void TGameForm::CloseIfQuitting() {
  if (QuitConfirmed) Close();
}

void TGameForm::Close() {
  FormClose();
  // Saved (or, after a fault, nothing to save): a signal has nothing left
  // to lose, and what follows waits on threads, the sound device and the
  // display as they end. From now on a signal ends the program at once,
  // with the status it ends with.
  FClosing.reset();
  FClosing.emplace(ExitStatus());
  platform::CloseSaved(ExitStatus());
  // The window goes at once; the scene's teardown follows without it.
  if (FWindow) FWindow->Hide();
  FClosed = true;
}

void TGameForm::FormClose() {
  if (ErrorExit) return;  // after an exception nothing is saved
  if (!QuitConfirmed) QuitConfirmed = true;
  StopLoop();
  // A close from the window's close button or the system's request runs this
  // twice: as the close arrives inside the loop, and again as the loop it
  // stopped ends. The settings are saved the first time only, so a save that
  // fails is tried and reported once.
  if (!FSettingsSaved) {
    FSettingsSaved = true;
    // What needs no display first, as the game knows it, without asking the
    // display: one that no longer answers holds none of it. Where a signal's
    // close found this thread held past its time, the close's own thread
    // has written it.
    PublishSaves();
    if (platform::CloseSaving()) {
      if (FOsara) FOsara->BeforeClose();
      StoreFormConfig();
    }
    platform::CloseSaved(ExitStatus());
  }
  // Then what the display does.
  if (FWindow) FWindow->SetCursorVisible(true);
}

void TGameForm::FatalErrorExit(const std::string& Reason) {
  if (!ErrorShown) {
    StopLoop();
    ErrorShown = true;
    // The message says only that the game ends: this line says why.
    platform::WriteFatalLine(Reason);
    // Nothing is left to save while the message is up: a request to end the
    // program ends it at once.
    platform::TerminationEndsProgram endsAtOnce(kFatalExitStatus);
    // Without a display no one could see it: the line is all.
    if (!FNoDisplay) {
      try {
        if (FOptions.ShowMessage)
          FOptions.ShowMessage(kApplicationTitle, kFatalErrorText);
        else
          platform::ShowMessageBox(kApplicationTitle, kFatalErrorText, FWindow.get());
      } catch (...) {
        // The box itself failed (out of memory): the text still goes out.
        std::fputs(kFatalErrorText, stderr);
        std::fputs("\n", stderr);
      }
    }
  }
  Close();
}

void TGameForm::ApplicationException(const std::string& Reason) {
  ErrorExit = true;
  platform::WithdrawCloseSaves();
  StopRequested = true;
  FatalErrorExit(Reason);
}

void TGameForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // The scene's teardown may still tick the game (it ends play); a fault there
  // gets the fatal message like any other.
  if (FOsara) {
    try {
      if (FOptions.Scene.Shutdown) FOptions.Scene.Shutdown(*FOsara);
    } catch (...) {
      ApplicationException(platform::CurrentExceptionText("while the game closed"));
    }
    FOsara.reset();
  }
  try {
    FreeDevices();
  } catch (...) {
    ApplicationException(platform::CurrentExceptionText("while the game closed"));
  }
}

void TGameForm::SetCaption(const std::string& Caption) {
  if (FWindow) FWindow->SetTitle(Caption);
}

bool TGameForm::IsActiveWindow() const { return FWindow && FWindow->Active(); }

void TGameForm::ProcessMessages() {
  platform::WindowEvent e;
  bool any = false;
  while (!FClosed && FWindow->PollEvent(e)) {
    Dispatch(e);
    any = true;
  }
  // A key or the window manager may have changed what a close saves.
  if (any && !FClosed) PublishSaves();
  if (FNeedPaint && !FClosed) {
    FNeedPaint = false;
    PaintScreen();
  }
}

void TGameForm::Dispatch(const platform::WindowEvent& Event) {
  using Kind = platform::WindowEvent::Kind;
  switch (Event.Type) {
    case Kind::KeyDown:
      KeyDown(Event.Key, Event.Shift);
      break;
    case Kind::Close:
      Close();
      break;
    case Kind::Gone:
      // Not the game's fault, and nothing of the game's is in doubt: it
      // closes as at the window's close, saving as that does (the window
      // answers with the place it last stood at).
      Close();
      break;
    case Kind::Expose:
      FNeedPaint = true;
      break;
    case Kind::Moved:
    case Kind::Resized:
      if (!Borderless() && FWindow->State() == platform::WindowShow::Normal) {
        FLastNormal = {FWindow->Left(), FWindow->Top(), FWindow->ClientWidth(), FWindow->ClientHeight()};
        NoteFrame();
      }
      if (Event.Type == Kind::Resized) UpdateLayout();
      break;
    case Kind::Minimized:
    case Kind::Maximized:
      // The window manager minimized or maximized the window: what it was
      // before is the last normal placement (a close while minimized saves
      // it). In full screen that is the manager's own doing (no one can
      // reach the window's frame there): the state and place before full
      // screen stand, and come back with it.
      if (!Borderless()) {
        SavedBounds = FLastNormal;
        SavedWindowState = TWindowState::wsNormal;
      }
      if (Event.Type == Kind::Maximized) {
        RefreshScreen();
        UpdateLayout();
      }
      break;
    case Kind::Restored:
      // A look at the monitors left for the minimize's end waits again for
      // the manager, which may still be putting the window back.
      if (FMonitorsToldAt >= 0) FMonitorsToldAt = FrameCount;
      RefreshScreen();
      UpdateLayout();
      break;
    case Kind::MonitorsChanged:
      FMonitorsToldAt = FrameCount;
      FManagerWhenTold = FWindow->ManagerRuns();
      break;
    default:
      break;
  }
}

// Zoom, full screen and placement.

TWindowState TGameForm::WindowState() const {
  if (FWindow->FullScreen()) return TWindowState::wsMaximized;
  switch (FWindow->State()) {
    case platform::WindowShow::Minimized: return TWindowState::wsMinimized;
    case platform::WindowShow::Maximized: return TWindowState::wsMaximized;
    default: return TWindowState::wsNormal;
  }
}

bool TGameForm::Borderless() const { return FWindow && FWindow->FullScreen(); }

int32_t TGameForm::Zoom() const { return FScreen ? FScreen->Zoom : 1; }

bool TGameForm::Paused() const { return FScreen && FScreen->Paused != 0; }

void TGameForm::SetWindowStateTo(TWindowState State) {
  switch (State) {
    case TWindowState::wsMinimized: FWindow->Minimize(); break;
    case TWindowState::wsMaximized: FWindow->Maximize(); break;
    default: FWindow->Restore(); break;
  }
}

void TGameForm::UpdateZoomLimit() {
  MinZoom = 1;
  // The picture fits the monitor the window stands on, or covers in full
  // screen: one monitor's, not the desktop of them all.
  const platform::ScreenArea monitor = FWindow->Monitor();
  MaxZoom = FScreen->ZoomFor(monitor.Width, monitor.Height);
  // A maximized window keeps the client area its manager gives it (a
  // fixed-size one keeps its own), and so does a full screen a manager
  // holds to less than the desktop: the picture fits there.
  if (Borderless() || FWindow->State() == platform::WindowShow::Maximized)
    MaxZoom = std::min(MaxZoom, FScreen->ZoomFor(FWindow->ClientWidth(), FWindow->ClientHeight()));
  if (FScreen->Zoom > MaxZoom) FScreen->SetZoom(MaxZoom);
}

void TGameForm::LayoutScreen() {
  TPoint p = FScreen->CenterOffset(FWindow->ClientWidth(), FWindow->ClientHeight());
  FBoxX = p.X;
  FBoxY = p.Y;
}

void TGameForm::UpdateLayout() {
  UpdateZoomLimit();
  LayoutScreen();
}

void TGameForm::RefreshScreen() {
  UpdateZoomLimit();
  FScreen->FitZoom(FWindow->ClientWidth(), FWindow->ClientHeight());
  LayoutScreen();
  FNeedPaint = true;
}

void TGameForm::FitWindow() {
  if (Borderless() || WindowState() == TWindowState::wsMaximized) {
    LayoutFullScreen();
    return;
  }
  const std::vector<platform::ScreenArea> monitors = FWindow->Monitors();
  const TFormBounds now{FWindow->Left(), FWindow->Top(), FWindow->ClientWidth(), FWindow->ClientHeight()};
  const TFormBounds b = FFitPlaces.Fit(
      now,
      FitWindowBounds({now.Left, now.Top, FWindow->OuterWidth(), FWindow->OuterHeight()}, now.ClientWidth,
                      now.ClientHeight, FScreen->OutputWidth(), FScreen->OutputHeight(), monitors),
      monitors);
  FWindow->SetPosition(b.Left, b.Top);
  FWindow->SetClientSize(b.ClientWidth, b.ClientHeight);
  UpdateLayout();  // the resize handler
}

void TGameForm::LayoutFullScreen() {
  UpdateZoomLimit();
  if (PendingZoom > 0) {
    FScreen->SetZoom(PendingZoom > MaxZoom ? MaxZoom : PendingZoom);
    PendingZoom = 0;
  }
  LayoutScreen();
  FNeedPaint = true;
}

void TGameForm::ZoomIn() {
  // Fitted with the frame the window has now.
  FWholeUntil = -1;
  UpdateZoomLimit();
  if (FScreen->Zoom < MaxZoom) {
    FScreen->SetZoom(FScreen->Zoom + 1);
    FitWindow();
  }
}

void TGameForm::ZoomOut() {
  FWholeUntil = -1;
  UpdateZoomLimit();
  if (FScreen->Zoom > MinZoom) {
    FScreen->SetZoom(FScreen->Zoom - 1);
    FitWindow();
  }
}

void TGameForm::EnterFullScreen() {
  if (Borderless()) return;  // already borderless: nothing to lift
  RememberBounds();
  SavedWindowState = WindowState();
  FWindow->SetCursorVisible(false);
  FWindow->SetFullScreen(true);
  RefreshScreen();
  UpdateLayout();
  UpdateCursor();
  InitializeInput();
}

void TGameForm::LeaveFullScreen() {
  if (!Borderless()) return;
  FWindow->SetFullScreen(false);
  // The normal placement does not come back by itself here: put it back.
  RestoreBounds();
  RefreshScreen();
  UpdateLayout();
  UpdateCursor();
  InitializeInput();
}

void TGameForm::RememberBounds() {
  if (Borderless() || WindowState() != TWindowState::wsNormal) return;
  SavedBounds = {FWindow->Left(), FWindow->Top(), FWindow->ClientWidth(), FWindow->ClientHeight()};
  SavedWindowState = TWindowState::wsNormal;
  FLastNormal = SavedBounds;
  NoteFrame();
}

void TGameForm::NoteFrame() {
  FFrameWidth = std::max(0, FWindow->OuterWidth() - FWindow->ClientWidth());
  FFrameHeight = std::max(0, FWindow->OuterHeight() - FWindow->ClientHeight());
}

void TGameForm::RestoreBounds() {
  // The saved position may come from "Form.ini", and the monitors may have
  // changed meanwhile: placed as a saved place is, by the outer size the
  // window has with its frame back.
  PlaceSaved({SavedBounds.Left, SavedBounds.Top, SavedBounds.ClientWidth + FFrameWidth,
              SavedBounds.ClientHeight + FFrameHeight});
  FWindow->SetClientSize(SavedBounds.ClientWidth, SavedBounds.ClientHeight);
}

platform::ScreenArea TGameForm::PlaceSaved(platform::ScreenArea Outer) {
  const std::vector<platform::ScreenArea> monitors = FWindow->Monitors();
  const bool gone = !OnAMonitor(monitors, Outer);
  Outer = PlaceSavedWindow(Outer, monitors);
  FWindow->SetPosition(Outer.Left, Outer.Top);
  if (gone) {
    FWholeOn = platform::MonitorOf(monitors, Outer);
    FWholeUntil = FrameCount + kWholeWhileFramed;
  }
  return Outer;
}

void TGameForm::KeepWhole() {
  if (FrameCount > FWholeUntil || Borderless() || WindowState() != TWindowState::wsNormal ||
      !FWindow->PlaceKnown())
    return;
  const platform::ScreenArea outer{FWindow->Left(), FWindow->Top(), FWindow->OuterWidth(), FWindow->OuterHeight()};
  const platform::ScreenArea whole = WholeOn(outer, FWholeOn);
  if (whole.Left != outer.Left || whole.Top != outer.Top) FWindow->SetPosition(whole.Left, whole.Top);
}

void TGameForm::KeepOnAMonitor() {
  if (FMonitorsToldAt < 0) return;
  const bool managersTime = FManagerWhenTold && FrameCount < FMonitorsToldAt + kWholeWhileFramed;
  if (Borderless()) {
    // Full screen covers a monitor there is, the one the manager chooses
    // as it chooses it; the picture fits it, centred.
    if (FWindow->KeepCovering(!managersTime)) LayoutFullScreen();
    if (!managersTime) FMonitorsToldAt = -1;
    return;
  }
  if (managersTime) return;
  // A minimized window is looked at once it shows again: a manager that
  // has not moved it meanwhile (twm) puts it back where it stood.
  if (WindowState() == TWindowState::wsMinimized) return;
  FMonitorsToldAt = -1;
  if (WindowState() != TWindowState::wsNormal || !FWindow->PlaceKnown()) return;
  const platform::ScreenArea outer{FWindow->Left(), FWindow->Top(), FWindow->OuterWidth(), FWindow->OuterHeight()};
  // Its frame shows already: nothing is kept whole after (KeepWhole), and
  // the player may move it at once.
  const std::vector<platform::ScreenArea> monitors = FWindow->Monitors();
  if (OnAMonitor(monitors, outer)) return;
  const platform::ScreenArea at = PlaceSavedWindow(outer, monitors);
  FWindow->SetPosition(at.Left, at.Top);
}

void TGameForm::UpdateCursor() { FWindow->SetCursorVisible(!Borderless()); }

void TGameForm::InitializeInput() {
  // The input devices are opened anew when the window changes its frame.
  if (FDDIDEX1) FDDIDEX1->Initialize();
}

void TGameForm::ApplyFormConfig() {
  BasicGameFormConfig c;
  try {
    if (FOsara) c = ReadFormIni(FOsara->FormConfigFileName());
  } catch (...) {
    c.Valid = false;
  }
  if (!c.Valid) return;
  KeptLeft = c.Left;
  KeptTop = c.Top;
  // On the desktop before the window system sees it: X11 keeps a position in
  // 16 bits, and a saved -100000 would come back as somewhere on the screen.
  // The desktop of every monitor: a window left on the second one opens
  // there, and one left on a monitor that has gone opens whole on another.
  NoteFrame();
  const platform::ScreenArea at =
      PlaceSaved({c.Left, c.Top, c.ClientWidth + FFrameWidth, c.ClientHeight + FFrameHeight});
  FWindow->SetClientSize(c.ClientWidth, c.ClientHeight);
  SavedBounds = {at.Left, at.Top, c.ClientWidth, c.ClientHeight};
  FLastNormal = SavedBounds;
  if (c.FullScreen) {
    FWindow->SetFullScreen(true);
  } else {
    FWindow->SetFullScreen(false);
    SetWindowStateTo(c.WindowState);
  }
  PendingZoom = c.FullScreenZoom > 0 ? c.FullScreenZoom : 0;
  InitializeInput();
  RefreshScreen();
  UpdateZoomLimit();
  FitWindow();
  UpdateCursor();
}

BasicGameFormConfig TGameForm::PlacementToSave() const {
  TFormSnapshot s;
  s.Borderless = Borderless();
  s.State = WindowState();
  const platform::Window::Bounds now = FWindow->KnownBounds();
  s.Current = {now.Left, now.Top, now.ClientWidth, now.ClientHeight};
  s.SavedBounds = SavedBounds;
  s.PlaceKnown = FWindow->PlaceKnown();
  s.KeptLeft = KeptLeft;
  s.KeptTop = KeptTop;
  s.Zoom = Zoom();
  s.ConfigId = FConfigId;
  return MakeFormConfig(s);
}

void TGameForm::StoreFormConfig() {
  if (!FOsara || !FWindow) return;
  try {
    WriteFormIni(FFormIniPath, PlacementToSave());
  } catch (...) {
  }
}

void TGameForm::PublishSaves() {
  if (ErrorExit || !FOsara || !FWindow) return;
  FOsara->CloseSaves(FSettingsNow);
  const BasicGameFormConfig placement = PlacementToSave();
  if (FPublished && FSettingsNow == FSettingsPublished && placement == FPlacementPublished) return;
  FSettingsPublished = FSettingsNow;
  FPlacementPublished = placement;
  FPublished = true;
  std::vector<platform::IniSave> saves = FSettingsPublished;
  if (!FFormIniPath.empty()) saves.push_back(FormIniSave(FFormIniPath, placement));
  platform::PublishCloseSaves(saves);
}
