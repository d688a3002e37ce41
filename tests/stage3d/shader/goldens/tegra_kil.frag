varying highp vec4 v0;
highp vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);
bool dodiscard=false;
highp float dummy;
void main() {
if(float(v0.x)>=0.0) {
;
if(float(v0.y)>=0.0) {
;
outColor=vec4(v0);
} else { dodiscard=true;}
} else { dodiscard=true;}
dummy = outColor.r / 100.0 + outColor.b;
if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }
gl_FragColor=outColor;
}