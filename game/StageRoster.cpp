#include "game/StageRoster.h"

void TGeltoEnemiesBase::ClearEnemies() {
  for (int i = 0; i < MemberCount(); ++i)
    if (TDango* m = Members(i)) m->Kill();
  if (Osara) Osara->RemoveDead();
  ClearMembers();
}

void TGeltoEnemiesBase::PauseEnemies() {
  for (int i = 0; i < MemberCount(); ++i)
    if (TDango* m = Members(i)) m->Deactivate();
  Deactivate();
}

void TGeltoEnemiesBase::ReleaseEnemies() {
  for (int i = 0; i < MemberCount(); ++i) {
    TDango* m = Members(i);
    if (m && Osara) Osara->RemoveDango(m->ID);
  }
  ClearMembers();
}
