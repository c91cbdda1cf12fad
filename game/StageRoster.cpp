/*
 * Hands each of the roster's three bulk operations to a group member helper.
 */
#include "game/StageRoster.h"

#include "game/GroupMembers.h"

void TGeltoEnemiesBase::ClearEnemies() { KillAndFreeMembers(*this); }

void TGeltoEnemiesBase::PauseEnemies() { DeactivateMembers(*this); }

void TGeltoEnemiesBase::ReleaseEnemies() { RemoveMembers(*this); }
