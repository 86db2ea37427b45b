#include "http/ecode_html_renderer.h"

EcodeHtmlRenderer::EcodeHtmlRenderer() = default;
EcodeHtmlRenderer::~EcodeHtmlRenderer() = default;
