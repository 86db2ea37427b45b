#include "http/ecode_html_renderer.h"

EcodeHtmlRenderer::EcodeHtmlRenderer() = default;
EcodeHtmlRenderer::~EcodeHtmlRenderer() = default;
EcodeHtmlRenderer::EcodeHtmlRenderer(const EcodeHtmlRenderer&) = default;
EcodeHtmlRenderer& EcodeHtmlRenderer::operator=(const EcodeHtmlRenderer&) = default;

QString EcodeHtmlRenderer::html(bool) const { return {}; }
bool EcodeHtmlRenderer::load(const QString&, int) { return true; }
bool EcodeHtmlRenderer::fatal() const { return m_fatal; }
int EcodeHtmlRenderer::fatalLine() const { return m_fatalLine; }
QString EcodeHtmlRenderer::fatalMessage() { return {}; }
const QStringList& EcodeHtmlRenderer::libraryTitles() const { return m_libraryTitles; }
