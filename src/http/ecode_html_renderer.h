#pragma once

// Renders Easy Language source as coloured HTML.
class EcodeHtmlRenderer
{
public:
    EcodeHtmlRenderer();
    ~EcodeHtmlRenderer();
    EcodeHtmlRenderer(const EcodeHtmlRenderer&) = delete;
    EcodeHtmlRenderer& operator=(const EcodeHtmlRenderer&) = delete;
};
