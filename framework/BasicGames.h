#pragma once
// The scene object model: one scene (TOsara) owns a flat list of game objects
// (TDango), runs each of them once per frame in priority order, frees the dead
// ones after the pass, hands out ids and relays requests to its objects. A
// group (TAdminDango) lists members it does not own.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/Point.h"
#include "platform/IniFile.h"

class TSpriteProvider;
class TCustomSpriteScreen;
class TPavikTimer;
class TZaruVU;
class TSpriteChips;
class TOsara;
class TAdminDango;

// Shift state of a key press, as the window reports it to the scene.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// The game's list error: an index outside a list. It reaches the window's
// fatal-error exit.
class EListError : public std::out_of_range {
 public:
  explicit EListError(int64_t index);
};

// What the scene and the game need of the game window. The model only closes
// it; tests pass a fake.
class IGameForm {
 public:
  virtual ~IGameForm() = default;
  // Closes the window; the frame loop ends.
  virtual void Close() = 0;
  // The player chose to quit: stop the loop, then close.
  virtual void RequestQuit() {}
  // The one fatal message, then close. Reason says what failed (a line on
  // standard error; the message itself never shows it).
  virtual void FatalErrorExit(const std::string& /*Reason*/) {}
  virtual void SetCaption(const std::string& /*caption*/) {}
  // True while the game window is the active window of the desktop.
  virtual bool IsActiveWindow() const { return true; }
};

// What the window hands to the game scene.
struct BasicGameDeviceSet {
  const TSpriteProvider* Provider = nullptr;
  TCustomSpriteScreen* Screen = nullptr;
  TPavikTimer* Timer = nullptr;
  TZaruVU* QD = nullptr;
  std::string DataDir;   // program folder + "\Data"
  std::string SoundDir;  // program folder + "\Sound"
  IGameForm* Form = nullptr;
  // The provider's base folder: the program folder, without a trailing
  // separator. The window fills it from the provider.
  std::string BaseDir;
};

// One game object in a scene.
class TDango {
 public:
  TDango() = default;
  TDango(const TDango&) = delete;
  TDango& operator=(const TDango&) = delete;
  virtual ~TDango() = default;

  TOsara* Osara = nullptr;       // owning scene, set when added
  TAdminDango* Admin = nullptr;  // the group that holds the object
  int32_t Priority = 0;          // lower values tick first
  int32_t ID = -1;               // -1 until added
  bool Dead = false;             // freed by the scene after the pass
  bool Active = true;            // each class skips its frame work while false

  virtual void Tick() {}
  // Called right after Osara and ID are set: create sprites, fetch chip sets,
  // load sounds here.
  virtual void Added() {}
  virtual void Kill() { Dead = true; }
  virtual void Deactivate() { Active = false; }
  virtual void Activate() { Active = true; }
  virtual bool MatchesName(const std::string& /*Name*/) { return false; }
  // True means handled.
  virtual bool HandleCommand(const std::string& /*Name*/, const std::string& /*Value*/) { return false; }
  // True means handled, or yes to a question code.
  virtual bool HandleMessage(int /*Code*/) { return false; }
  virtual bool QueryPair(int /*A*/, int /*B*/) { return false; }
  // The chip set cached under Name; only a chip-set holder answers.
  virtual std::shared_ptr<TSpriteChips> FindChips(const std::string& /*Name*/) { return nullptr; }
  virtual bool QueryPoint(int /*Code*/, const TPoint& /*P*/) { return false; }
  // True means taken.
  virtual bool HandleEffectRequest(int /*Code*/, const TPoint& /*Cell*/, double /*X*/, double /*Y*/) {
    return false;
  }
  virtual void ReleaseChips(const std::string& /*Name*/) {}
};

// A game object that groups others without owning them.
class TAdminDango : public TDango {
 public:
  ~TAdminDango() override;

  void Tick() override {}
  // Kills every member in member order, then the group itself.
  void Kill() override;
  // Appends D to the members and adds it to the group's scene (which takes
  // ownership); returns D's member index. The group must be in a scene.
  virtual int AddMember(std::unique_ptr<TDango> D);

  // The member at Index; nullptr for a member the scene has already freed.
  // An index outside the list throws EListError.
  TDango* Members(int Index) const;
  int MemberCount() const { return static_cast<int>(FMembers.size()); }
  // Empties the list; frees nothing.
  void ClearMembers() { FMembers.clear(); }

  // AddMember for a new object of class T; returns it.
  template <class T>
  T* AddNewMember(std::unique_ptr<T> D) {
    T* raw = D.get();
    AddMember(std::move(D));
    return raw;
  }

 private:
  friend class TOsara;
  // The scene frees D: its slot becomes empty, the indices stay.
  void ForgetMember(const TDango* D);
  std::vector<TDango*> FMembers;
};

// A scene: owns its objects and ticks them once per frame.
class TOsara {
 public:
  explicit TOsara(const BasicGameDeviceSet& DeviceSet);
  TOsara(const TOsara&) = delete;
  TOsara& operator=(const TOsara&) = delete;
  virtual ~TOsara();

  std::string DataDir;
  std::string SoundDir;
  std::string BaseDir;
  TZaruVU* QD = nullptr;
  TPavikTimer* Timer = nullptr;
  const TSpriteProvider* Provider = nullptr;
  TCustomSpriteScreen* Screen = nullptr;
  int32_t LastId = -1;
  IGameForm* Form = nullptr;
  uint8_t QuitRequest = 0;  // 1 makes the end of Tick close the window

  // The frame pass: BeforeTick, sort, tick every object present at the start,
  // free the dead, close the window on a quit request.
  virtual void Tick();
  virtual void BeforeTick() {}
  // Called by the window instead of Tick while the picture is paused.
  virtual void PausedTick() {}
  virtual bool CanPause() { return true; }
  // Takes ownership, appends D, sets its scene and id, calls its Added;
  // returns the index the append gave D.
  virtual int AddDango(std::unique_ptr<TDango> D);
  // Key: a Windows virtual-key code, as the window reports it.
  virtual void KeyDown(uint16_t /*Key*/, TShiftState /*Shift*/) {}
  virtual void AfterCreate() {}
  virtual void BeforeClose() {}
  // What BeforeClose writes, each file with its values, into Saves (its
  // elements reused: the window asks every frame): a close that the main
  // thread cannot carry out (it waits on a display that does not answer)
  // writes them in its place. None by default.
  virtual void CloseSaves(std::vector<platform::IniSave>& Saves) { Saves.clear(); }
  // The window-placement file; empty for none.
  virtual std::string FormConfigFileName() { return {}; }
  // The settings id written into that file.
  virtual std::string ConfigId() { return {}; }
  virtual bool QueryByName(const std::string& /*Name*/, int& /*Index*/) { return false; }
  // The game scene offers the command to every object (SendCommandToAll).
  virtual bool SendCommand(const std::string& /*Name*/, const std::string& /*Value*/, int& /*Index*/) {
    return false;
  }
  // The game scene sends the code to every object (BroadcastToAll).
  virtual bool Broadcast(int /*Code*/, int& /*Index*/) { return false; }
  virtual bool QueryAny(int /*A*/, int /*B*/, int /*Unused*/) { return false; }
  // True at the first object whose QueryPoint is true.
  virtual bool QueryPointAny(int Code, const TPoint& P);
  // Offers the request to the objects in list order until one takes it;
  // false when none does (the request is dropped).
  virtual bool RequestEffect(int Code, const TPoint& Cell, double X, double Y);

  // The object at a list index; an index outside the list throws EListError.
  TDango* Dangos(int Index) const;
  int DangoCount() const { return static_cast<int>(FList.size()); }
  // Orders the list by Priority, ascending, with the game's quicksort.
  void SortByPriority();
  // Ids are 0, 1, 2 ... in order of addition, never reused.
  int32_t NextId() { return ++LastId; }
  // Frees every object in list order and empties the list.
  void FreeAll();
  // Frees every dead object; the survivors keep their order.
  void RemoveDead();
  // The first object with that ID, or nullptr.
  TDango* FindDango(int32_t ID) const;
  // Its list index, or -1.
  int IndexOfId(int32_t ID) const;
  // Frees the object with that ID; nothing for an unknown id.
  void RemoveDango(int32_t ID);

  // The shared chip set of the ".spr" file Name (a plain file name such as
  // "hamon.spr") in the data folder: the set of the first object that has it
  // under that name, compared without case, else a new holder loads it. A
  // sprite that keeps the set (TSpriteChip::KeepSet) keeps it alive after a
  // release. A malformed file raises ESpriteError.
  std::shared_ptr<TSpriteChips> GetChips(const std::string& Name);
  // Marks the cached set of that file for freeing at the next removal of the dead.
  void ReleaseChips(const std::string& Name);

  // AddDango for a new object of class T; returns it.
  template <class T>
  T* AddNew(std::unique_ptr<T> D) {
    T* raw = D.get();
    AddDango(std::move(D));
    return raw;
  }

  // The broadcast pass of the game scene: HandleMessage(Code) of the objects
  // present at the start, in list order, no early stop. Each object that
  // answers true sets Index to its position; true when any answered.
  bool BroadcastToAll(int Code, int& Index);
  // The scene send: HandleMessage(Code) of the objects present at the start,
  // in list order; the answers are ignored.
  void SendToAll(int Code);
  // The named command pass: HandleCommand of every object present at the
  // start, in list order, no early stop; names compare exactly. True when any
  // answered. Index is never written.
  bool SendCommandToAll(const std::string& Name, const std::string& Value);

 protected:
  std::vector<std::unique_ptr<TDango>> FList;

 private:
  // Takes the object out of the list before it is freed, since a destructor
  // may kill, add or look up objects.
  void FreeAt(size_t Index);
  void Unlink(TDango* D);
};

// The cache entry of one chip set: a game object that loads its set when it is
// added and gives it to every request for its file name until it is released.
class TChipsDango : public TDango {
 public:
  // FullPath := Path, FileName := the file-name part of Path, no set yet.
  explicit TChipsDango(const std::string& Path);
  ~TChipsDango() override;

  // Creates the set on the scene's provider and loads it from FullPath.
  void Added() override;
  std::shared_ptr<TSpriteChips> FindChips(const std::string& Name) override;
  void ReleaseChips(const std::string& Name) override;

  std::shared_ptr<TSpriteChips> Chips;
  std::string FullPath;
  std::string FileName;  // the cache key
};

// A checked reference to a scene object by its id: Get() gives the object
// while it is in the scene and of class T, else nullptr. For objects that act
// on other objects late (in a destructor, after a purge) where a raw pointer
// could already be freed.
template <class T>
class TDangoHandle {
 public:
  TDangoHandle() = default;
  TDangoHandle(TOsara* osara, int32_t id) : FOsara(osara), FID(id) {}
  explicit TDangoHandle(const TDango* d) : FOsara(d ? d->Osara : nullptr), FID(d ? d->ID : -1) {}
  T* Get() const { return FOsara && FID >= 0 ? dynamic_cast<T*>(FOsara->FindDango(FID)) : nullptr; }
  int32_t ID() const { return FID; }

 private:
  TOsara* FOsara = nullptr;
  int32_t FID = -1;
};
