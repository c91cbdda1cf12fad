/*
 * Each sweep skips empty member slots and does without a scene when the group has none, so a
 * partly freed group can be passed in.
 */
#include "game/GroupMembers.h"

void KillAndFreeMembers(TAdminDango& Group) {
  for (int i = 0; i < Group.MemberCount(); ++i)
    if (TDango* m = Group.Members(i)) m->Kill();
  if (Group.Osara) Group.Osara->RemoveDead();
  Group.ClearMembers();
}

void DeactivateMembers(TAdminDango& Group) {
  for (int i = 0; i < Group.MemberCount(); ++i)
    if (TDango* m = Group.Members(i)) m->Deactivate();
  Group.Deactivate();
}

void RemoveMembers(TAdminDango& Group) {
  for (int i = 0; i < Group.MemberCount(); ++i) {
    TDango* m = Group.Members(i);
    // The scene frees by ID, so the ID is read while the member still exists.
    if (m && Group.Osara) Group.Osara->RemoveDango(m->ID);
  }
  Group.ClearMembers();
}
