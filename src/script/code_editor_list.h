#pragma once

// The code editors of the script page, one per code page, in page order.
class CodeEditorList
{
public:
    CodeEditorList();
    ~CodeEditorList();
    CodeEditorList(const CodeEditorList&) = delete;
    CodeEditorList& operator=(const CodeEditorList&) = delete;
};
