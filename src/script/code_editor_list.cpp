#include "script/code_editor_list.h"

CodeEditorList::CodeEditorList() = default;
CodeEditorList::~CodeEditorList() = default;
