/*
 * Runs a scene's frame and the life of its objects. AddDango links an object to the scene and
 * gives it an id; Tick then sorts the list, ticks it and has the dead removed through FreeAt.
 * Groups hold raw pointers to objects the scene owns, so Unlink clears the pointers on both sides
 * before an object is destroyed. A group must be in a scene before it takes members.
 */
#include "framework/BasicGames.h"

#include "framework/PavikSort.h"

EListError::EListError(int64_t index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

// ---- TAdminDango

TAdminDango::~TAdminDango() { FMembers.clear(); }

void TAdminDango::Kill() {
  // The size is read again each turn because a member's Kill may append to FMembers. Slots of
  // freed members are null and skipped.
  for (size_t i = 0; i < FMembers.size(); ++i)
    if (TDango* m = FMembers[i]) m->Kill();
  Dead = true;
}

int TAdminDango::AddMember(std::unique_ptr<TDango> D) {
  if (!D) throw std::invalid_argument("AddMember: no object");
  if (!Osara) throw std::logic_error("AddMember: the group is not in a scene");
  TDango* raw = D.get();
  FMembers.push_back(raw);
  // Taken before AddDango, whose call of Added may append more members. With three members already
  // listed, D gets index 3.
  int index = static_cast<int>(FMembers.size()) - 1;
  raw->Admin = this;
  Osara->AddDango(std::move(D));
  return index;
}

TDango* TAdminDango::Members(int Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FMembers.size()) throw EListError(Index);
  return FMembers[static_cast<size_t>(Index)];
}

void TAdminDango::ForgetMember(const TDango* D) {
  for (TDango*& m : FMembers)
    if (m == D) m = nullptr;
}

// ---- TOsara

TOsara::TOsara(const BasicGameDeviceSet& DeviceSet)
    : DataDir(DeviceSet.DataDir),
      SoundDir(DeviceSet.SoundDir),
      BaseDir(DeviceSet.BaseDir),
      QD(DeviceSet.QD),
      Timer(DeviceSet.Timer),
      Provider(DeviceSet.Provider),
      Screen(DeviceSet.Screen),
      Form(DeviceSet.Form) {}

TOsara::~TOsara() { FreeAll(); }

void TOsara::Tick() {
  BeforeTick();
  SortByPriority();
  // Objects added during the pass wait for the next frame; the dead are still
  // ticked (each class decides what a dead or inactive object does).
  const int n = DangoCount();
  // The pass relies on the list not shrinking: an object leaves by setting Dead. Freeing one here
  // would shift the later ones down, so one could miss its tick.
  for (int i = 0; i < n; ++i) Dangos(i)->Tick();
  RemoveDead();
  if (QuitRequest == 1 && Form) Form->Close();
}

int TOsara::AddDango(std::unique_ptr<TDango> D) {
  if (!D) throw std::invalid_argument("AddDango: no object");
  TDango* raw = D.get();
  FList.push_back(std::move(D));
  int index = static_cast<int>(FList.size()) - 1;
  raw->Osara = this;
  raw->ID = NextId();
  raw->Added();
  return index;
}

bool TOsara::QueryPointAny(int Code, const TPoint& P) {
  for (int i = 0; i < DangoCount(); ++i)
    if (Dangos(i)->QueryPoint(Code, P)) return true;
  return false;
}

bool TOsara::RequestEffect(int Code, const TPoint& Cell, double X, double Y) {
  for (int i = 0; i < DangoCount(); ++i)
    if (Dangos(i)->HandleEffectRequest(Code, Cell, X, Y)) return true;
  return false;
}

TDango* TOsara::Dangos(int Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FList.size()) throw EListError(Index);
  return FList[static_cast<size_t>(Index)].get();
}

void TOsara::SortByPriority() {
  PavikQuickSort(FList, [](const TDango& a, const TDango& b) {
    // Widened first, since the difference can exceed 32 bits: 2147483647 against -2147483648 gives
    // 4294967295, which would otherwise overflow and break the order.
    return static_cast<int64_t>(a.Priority) - static_cast<int64_t>(b.Priority);
  });
}

void TOsara::Unlink(TDango* D) {
  if (D->Admin) D->Admin->ForgetMember(D);
  // Members of a freed group no longer name it.
  if (auto* group = dynamic_cast<TAdminDango*>(D))
    for (auto& o : FList)
      if (o && o->Admin == group) o->Admin = nullptr;
}

void TOsara::FreeAt(size_t Index) {
  std::unique_ptr<TDango> d = std::move(FList[Index]);
  FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(Index));
  // Must come before the destructor runs, while the cast to TAdminDango still recognizes a group.
  Unlink(d.get());
  d.reset();
}

void TOsara::FreeAll() {
  // A destructor may add objects; they are freed in turn.
  while (!FList.empty()) FreeAt(0);
}

void TOsara::RemoveDead() {
  // The count is read again after every free: a destructor may kill or add.
  size_t i = 0;
  while (i < FList.size()) {
    // After a free, i stays put because the next object has moved into its place. With dead
    // objects at 1 and 2, both are freed at index 1.
    if (FList[i]->Dead) FreeAt(i);
    else ++i;
  }
}

TDango* TOsara::FindDango(int32_t ID) const {
  for (const auto& o : FList)
    if (o->ID == ID) return o.get();
  return nullptr;
}

int TOsara::IndexOfId(int32_t ID) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->ID == ID) return static_cast<int>(i);
  return -1;
}

void TOsara::RemoveDango(int32_t ID) {
  int i = IndexOfId(ID);
  if (i >= 0) FreeAt(static_cast<size_t>(i));
}

bool TOsara::BroadcastToAll(int Code, int& Index) {
  bool any = false;
  const int n = DangoCount();
  for (int i = 0; i < n; ++i)
    if (Dangos(i)->HandleMessage(Code)) {
      // The last to answer wins: answers at 2 and 5 leave 5. Without an answer, Index keeps the
      // caller's value.
      Index = i;
      any = true;
    }
  return any;
}

void TOsara::SendToAll(int Code) {
  const int n = DangoCount();
  for (int i = 0; i < n; ++i) Dangos(i)->HandleMessage(Code);
}

bool TOsara::SendCommandToAll(const std::string& Name, const std::string& Value) {
  bool any = false;
  const int n = DangoCount();
  for (int i = 0; i < n; ++i)
    if (Dangos(i)->HandleCommand(Name, Value)) any = true;
  return any;
}
