// Hands the mission dialogs to the workspace tree's shell, which opens them from its commands.
#pragma once

class CTreeShell;

void DlgInstall(CTreeShell& shell);
