// ==UserScript==
// @name        GitHub wide layout
// @namespace   Violentmonkey Scripts
// @match       https://github.com/*
// @include     https://gist.github.com/*
// @exclude     https://github.com/settings/*
// @require     https://cdn.example.net/jquery-3.7.1.min.js
// @icon        https://github.com/favicon.ico
// @grant       GM_addStyle
// @grant       GM.getValue
// @run-at      document-idle
// @version     0.3
// @author      someone
// ==/UserScript==

GM_addStyle('.container-xl { max-width: none !important; }');
