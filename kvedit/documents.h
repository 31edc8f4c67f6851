// The document templates of the script windows and the windows the workspace tree opens through
// its shell (script files, text lists), set up once the main frame exists.
#pragma once

class CEditorApp;

void RegisterDocuments(CEditorApp& app);
