// ==UserScript==
// @name         Hide cookie banners
// @namespace    https://example.org/userscripts
// @version      1.4.2
// @description  Removes the consent overlays that cover the page on news sites.
// @match        *://*/*
// @exclude-match https://bank.example.com/*
// @run-at       document-start
// @noframes
// ==/UserScript==

(function () {
  'use strict';
  const style = document.createElement('style');
  style.textContent = '#cookie-banner, .consent-overlay { display: none !important; }';
  document.documentElement.appendChild(style);
})();
