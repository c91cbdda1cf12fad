// The scene's chip-set cache: one holder object per ".spr" file name.
#include "framework/BasicGames.h"
#include "framework/TextFormat.h"
#include "platform/Paths.h"
#include "sprites/SpriteChips.h"

TChipsDango::TChipsDango(const std::string& Path) : FullPath(Path) {
  size_t slash = Path.find_last_of("\\/");
  FileName = slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Sprites that still show a frame keep the set alive through their own share.
TChipsDango::~TChipsDango() = default;

void TChipsDango::Added() {
  Chips = std::make_shared<TSpriteChips>(Osara ? Osara->Provider : nullptr);
  // A missing file or sheet leaves the set empty; a malformed line raises.
  Chips->LoadFromFile(FullPath);
}

std::shared_ptr<TSpriteChips> TChipsDango::FindChips(const std::string& Name) {
  if (Dead || !SameTextAscii(Name, FileName)) return nullptr;
  return Chips;
}

void TChipsDango::ReleaseChips(const std::string& Name) {
  if (!SameTextAscii(Name, FileName)) return;
  FullPath.clear();
  FileName.clear();
  Kill();
}

std::shared_ptr<TSpriteChips> TOsara::GetChips(const std::string& Name) {
  for (int i = 0; i < DangoCount(); ++i)
    if (auto chips = Dangos(i)->FindChips(Name)) return chips;
  auto* holder = AddNew(std::make_unique<TChipsDango>(platform::JoinPath(BaseDir, "Data\\" + Name)));
  return holder->Chips;
}

void TOsara::ReleaseChips(const std::string& Name) {
  for (int i = 0; i < DangoCount(); ++i) Dangos(i)->ReleaseChips(Name);
}
