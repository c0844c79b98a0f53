// ==UserScript==
// @name     Mixed grants
// @match    https://example.com/*
// @grant    none
// @grant    GM_setValue
// ==/UserScript==
